import { describe, expect, it } from 'vitest';

import { count, dollars, money, shortId } from './numbers';

describe('numbers as people read them', () => {
  it.each<[string, () => string, string]>([
    ['a balance', () => money(10000), '$10,000.00'],
    ['a million', () => money(1234567.891), '$1,234,567.89'],
    ['a loss', () => money(-5.25), '-$5.25'],
    ['a quote', () => money(180.25, 4), '$180.2500'],
    ['not a number', () => money(Number.NaN), '$0.00'],
    ['a large cost', () => dollars(12345.678), '$12,345.68'],
    ['a call cost', () => dollars(0.0064), '$0.0064'],
    ['no cost', () => dollars(0), '$0.00'],
    ['tokens', () => count(1200), '1,200'],
  ])('%s', (_what, shown, expected) => {
    expect(shown()).toBe(expected);
  });

  it.each([
    ['bench-3f2a9c1d-77aa-4b0e-9a51-0c3e2b1d4f60', 'bench-3f2a9c1d'],
    ['3F2A9C1D-77AA-4B0E-9A51-0C3E2B1D4F60', '3F2A9C1D'],
    ['run_1766851380123_abcdefgh', 'run_17668513…'],
    ['wf-run-7', 'wf-run-7'],
  ])('shows the run id %s as %s', (id, expected) => {
    expect(shortId(id)).toBe(expected);
  });
});
