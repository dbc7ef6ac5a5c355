import { describe, expect, it } from 'vitest';

import { readableDate } from './dates';

describe('readableDate', () => {
  const same = (a: string) => new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(a));

  it.each([
    ['2026-12-18T09:47:01Z', same('2026-12-18T09:47:01Z')],
    ['2026-12-18T09:47:01.123+02:00', same('2026-12-18T07:47:01.123Z')],
    ['2026-12-18 09:47:01', same('2026-12-18T09:47:01Z')],
    ['1766051221', same('2025-12-18T09:47:01Z')],
    ['1766051221000', same('2025-12-18T09:47:01Z')],
  ])('shows %s in local words', (input, expected) => {
    expect(readableDate(input)).toBe(expected);
    expect(readableDate(input)).not.toContain('T09');
  });

  it.each([['not a date'], ['2026-13-45T99:99:99Z'], ['2026-02-30'], ['']])('keeps %j as it came', (input) => {
    expect(readableDate(input)).toBe(input);
  });

  it('shows a date alone as that calendar day, with no time', () => {
    expect(readableDate('2026-12-27')).toBe(new Intl.DateTimeFormat(undefined, { dateStyle: 'medium' }).format(new Date(2026, 11, 27)));
  });

  it('shows a Date and milliseconds in the one form', () => {
    const at = new Date('2026-12-27T22:23:00Z');
    expect(readableDate(at)).toBe(same('2026-12-27T22:23:00Z'));
    expect(readableDate(at.getTime())).toBe(same('2026-12-27T22:23:00Z'));
    expect(readableDate(new Date(Number.NaN))).toBe('');
  });
});
