// Counts, sums of money and ids as the pages show them: grouped as people write them
// ("$10,000.00", "1,200"), and long ids cut to the part a person compares.

const COUNT = new Intl.NumberFormat('en-US');

export function count(value: number): string {
  return COUNT.format(value);
}

const MONEY = new Map<number, Intl.NumberFormat>();

// An amount of money in dollars with `digits` decimals, grouped: "$10,000.00", "-$5.25".
export function money(value: number, digits = 2): string {
  let format = MONEY.get(digits);
  if (!format) {
    format = new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD', minimumFractionDigits: digits, maximumFractionDigits: digits });
    MONEY.set(digits, format);
  }
  return format.format(Number.isFinite(value) ? value : 0);
}

// A cost: cents for sums of a dollar or more, finer for the small sums single calls cost.
export function dollars(value: number): string {
  if (value === 0) return '$0.00';
  return money(value, Math.abs(value) >= 1 ? 2 : 4);
}

const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/i;

// A run's id as it is shown: a UUID in it by its first eight digits ("bench-3f2a9c1d"), any other
// long id by its first twelve characters. The whole id goes in the element's title.
export function shortId(id: string): string {
  const uuid = UUID.exec(id);
  if (uuid) return id.replace(uuid[0], uuid[0].slice(0, 8));
  return id.length > 16 ? `${id.slice(0, 12)}…` : id;
}
