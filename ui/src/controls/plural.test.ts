import { describe, expect, it } from 'vitest';

import { counted } from './plural';

describe('counted', () => {
  it('puts the noun in the number the count needs', () => {
    const cases: [number, string, string | undefined, string][] = [
      [0, 'tool call', undefined, '0 tool calls'], [1, 'tool call', undefined, '1 tool call'],
      [2, 'task', undefined, '2 tasks'], [1, 'line', undefined, '1 line'], [1200, 'line', undefined, '1,200 lines'],
      [1, 'match', 'matches', '1 match'], [3, 'match', 'matches', '3 matches'],
    ];
    for (const [value, singular, plural, text] of cases) expect(counted(value, singular, plural)).toBe(text);
  });
});
