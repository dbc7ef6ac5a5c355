// One line of a run's activity as a person reads it. The lines carry what the tools gave: a
// call's arguments as JSON (cut short when long) and results holding the HTML marks that search
// services put around the words they matched ("<b>lens</b>", "&amp;"). An arguments object
// becomes "key: value" pairs. A tool's text is shown as written (MarkedText), its marks as the
// emphasis they stand for, so a "*" or "_" of its own never turns into emphasis; the model's own
// lines are Markdown, the marks becoming the line's inline Markdown. No tag ever becomes an element.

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

const HAS_MARKS = /<\/?[a-z][^>]*>|&(#?\w+);/i;
const TAG = /<(\/?)([a-z][a-z0-9]*)\b[^>]*>/gi;
const MARK_OF: Record<string, MarkName> = { b: 'strong', strong: 'strong', i: 'em', em: 'em', code: 'code' };
const BREAKS = new Set(['br', 'p', 'div', 'li']);

export type MarkName = 'strong' | 'em' | 'code';
// A piece of text and the marks around it, outermost first.
export interface MarkedRun {
  text: string;
  marks: MarkName[];
}

// The text between the HTML marks, entities decoded, each piece with the marks open around it;
// breaking tags become a space, any other tag is left out.
export function markedRuns(text: string): MarkedRun[] {
  if (!HAS_MARKS.test(text)) return text ? [{ text, marks: [] }] : [];
  const runs: MarkedRun[] = [];
  const open: MarkName[] = [];
  const add = (piece: string) => {
    if (piece) runs.push({ text: decodeEntities(piece).replace(/\s{2,}/g, ' '), marks: [...open] });
  };
  let last = 0;
  for (const match of text.matchAll(TAG)) {
    add(text.slice(last, match.index));
    last = (match.index ?? 0) + match[0].length;
    const tag = match[2].toLowerCase();
    const mark = MARK_OF[tag];
    if (!mark) {
      if (BREAKS.has(tag)) add(' ');
    } else if (match[1] !== '/') {
      open.push(mark);
    } else if (open.lastIndexOf(mark) >= 0) {
      open.splice(open.lastIndexOf(mark), 1);
    }
  }
  add(text.slice(last));
  if (runs.length > 0) {
    runs[0].text = runs[0].text.trimStart();
    runs[runs.length - 1].text = runs[runs.length - 1].text.trimEnd();
  }
  return runs.filter((run) => run.text !== '');
}

const MARKDOWN_OF: Record<MarkName, string> = { strong: '**', em: '*', code: '`' };

// The inline HTML marks of a search result as Markdown; any other tag is left out.
export function htmlMarksAsMarkdown(text: string): string {
  if (!HAS_MARKS.test(text)) return text;
  const marked = markedRuns(text).map(({ text: piece, marks }) =>
    marks.reduceRight((inner, mark) => MARKDOWN_OF[mark] + inner + MARKDOWN_OF[mark], piece));
  return marked.join('').replace(/\s{2,}/g, ' ').trim();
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

// A tool's text of one activity line, ready for MarkedText: an arguments object as its pairs.
export function readableToolText(text: string): string {
  return (text.endsWith(TRUNCATED) ? cutPairs(text) : pairs(text)) ?? text;
}

// The text of one activity line of the model's, ready for InlineMarkdown.
export function readableActivity(text: string): string {
  const asPairs = text.endsWith(TRUNCATED) ? cutPairs(text) : pairs(text);
  if (asPairs !== null) return asPairs;
  return htmlMarksAsMarkdown(text);
}
