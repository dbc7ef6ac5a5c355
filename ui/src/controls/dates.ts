// Dates as the pages show them: in the user's own time zone and one readable form
// ("Dec 27, 2026, 10:23 PM"), never ISO text or bare numbers.

const READABLE = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' });
const DAY = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium' });

// ISO 8601 text (with or without a zone; a zone-less value is taken as UTC, as the stores write
// it; a date alone is that calendar day), seconds or milliseconds since 1970, or a Date.
// Anything else is shown as it came.
export function readableDate(value: string | number | Date | null | undefined): string {
  if (value === null || value === undefined || value === '') return '';
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? '' : READABLE.format(value);
  const day = typeof value === 'string' ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(value) : null;
  if (day) {
    const date = new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3]));
    return date.getMonth() === Number(day[2]) - 1 && date.getDate() === Number(day[3]) ? DAY.format(date) : String(value);
  }
  const date = toDate(value);
  return date ? READABLE.format(date) : String(value);
}

function toDate(value: string | number): Date | null {
  if (typeof value === 'number' || /^\d+(\.\d+)?$/.test(value)) {
    const n = Number(value);
    if (!Number.isFinite(n)) return null;
    return new Date(n < 1e12 ? n * 1000 : n);
  }
  if (!/^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?$/.test(value)) return null;
  const zoned = !/(Z|[+-]\d{2}:?\d{2})$/.test(value) ? `${value.replace(' ', 'T')}Z` : value;
  const date = new Date(zoned);
  return Number.isNaN(date.getTime()) ? null : date;
}
