// Counts and sums of money as the pages show them.

const COUNT = new Intl.NumberFormat('en-US');

export function count(value: number): string {
  return COUNT.format(value);
}

// Dollars: cents for sums of a dollar or more, finer for the small sums single calls cost.
export function dollars(value: number): string {
  if (value === 0) return '$0.00';
  return Math.abs(value) >= 1 ? `$${value.toFixed(2)}` : `$${value.toFixed(4)}`;
}
