// One line of a run's activity as a person reads it. The lines carry what the tools gave: a
// call's arguments as JSON (cut short when long) and results holding the HTML marks that search
// services put around the words they matched ("<b>lens</b>", "&amp;"). Here the marks become the
// inline Markdown the line is shown with, and an arguments object becomes "key: value" pairs. The
// result is still shown as text (InlineMarkdown), so no tag of it ever becomes an element.

const TRUNCATED = '...[truncated]';

const ENTITIES: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' };

function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, name: string) => {
    if (name.startsWith('#')) {
      const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return Number.isFinite(code) && code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return ENTITIES[name.toLowerCase()] ?? whole;
  });
}

// The inline HTML marks of a search result as Markdown; any other tag is left out.
export function htmlMarksAsMarkdown(text: string): string {
  if (!/<\/?[a-z][^>]*>|&(#?\w+);/i.test(text)) return text;
  const marked = text.replace(/<(\/?)([a-z][a-z0-9]*)\b[^>]*>/gi, (_whole, _closing: string, tag: string) => {
    switch (tag.toLowerCase()) {
      case 'b':
      case 'strong':
        return '**';
      case 'i':
      case 'em':
        return '*';
      case 'code':
        return '`';
      case 'br':
      case 'p':
      case 'div':
      case 'li':
        return ' ';
      default:
        return '';
    }
  });
  return decodeEntities(marked).replace(/\s{2,}/g, ' ').trim();
}

function shownValue(value: unknown): string {
  if (typeof value === 'string') return value;
  return JSON.stringify(value);
}

// A JSON object's members as "key: value" pairs, or null when `text` is no object.
function pairs(text: string): string | null {
  const trimmed = text.trim();
  if (!trimmed.startsWith('{')) return null;
  try {
    const value: unknown = JSON.parse(trimmed);
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
    const entries = Object.entries(value as Record<string, unknown>);
    return entries.length === 0 ? '' : entries.map(([key, member]) => `${key}: ${shownValue(member)}`).join(', ');
  } catch {
    return null;
  }
}

// The members of an object cut short, as far as they are whole: '{"query":"lens","max' gives
// "query: lens" and a mark that more followed.
function cutPairs(text: string): string | null {
  const body = text.slice(0, -TRUNCATED.length).trim();
  if (!body.startsWith('{')) return null;
  const whole: string[] = [];
  const member = /"((?:[^"\\]|\\.)*)"\s*:\s*("(?:[^"\\]|\\.)*"|-?\d[\d.eE+-]*|true|false|null)\s*(?:,|}|$)/g;
  for (const match of body.matchAll(member)) {
    try {
      whole.push(`${JSON.parse(`"${match[1]}"`) as string}: ${shownValue(JSON.parse(match[2]))}`);
    } catch {
      return null;
    }
  }
  return whole.length > 0 ? `${whole.join(', ')} …` : null;
}

// The text of one activity line, ready for InlineMarkdown.
export function readableActivity(text: string): string {
  const asPairs = text.endsWith(TRUNCATED) ? cutPairs(text) : pairs(text);
  if (asPairs !== null) return asPairs;
  return htmlMarksAsMarkdown(text);
}
