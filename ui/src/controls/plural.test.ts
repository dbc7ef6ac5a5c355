import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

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

// The page's own texts: a count is written with `counted`, never as "task(s)" whatever the number.
describe('count texts', () => {
  it('name no noun as "(s)"', () => {
    const root = join(dirname(fileURLToPath(import.meta.url)), '..');
    const sources = (folder: string): string[] =>
      readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
        const path = join(folder, entry.name);
        if (entry.isDirectory()) return entry.name === 'generated' ? [] : sources(path);
        return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
      });
    const found = sources(root).flatMap((path) =>
      readFileSync(path, 'utf8')
        .split('\n')
        .flatMap((line, at) => (/[a-z]\(s\)(?![;)}\]]|\s*(?:=>|\|\||&&))/.test(line) ? [`${relative(root, path)}:${at + 1}: ${line.trim()}`] : [])),
    );
    expect(found).toEqual([]);
  });
});
