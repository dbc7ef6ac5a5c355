// Markdown (a research report, a chat reply, an agent's answer) as page elements: headings,
// paragraphs, lists, quotes, code, tables (as GitHub writes them), emphasis and links. Every piece of the text becomes a text node, so HTML in a report (a tag, a
// script, an event attribute) shows as the characters it is and never runs; links open in the
// desktop's browser and only for http and https addresses.

import type { ComponentChildren, VNode } from 'preact';

import { ExternalLink } from './external_link';

type Inline = string | VNode;

// The inline marks of one line of text, left to right.
const INLINE = /(`[^`]+`)|(\*\*[^*]+\*\*)|(\*[^*\s][^*]*\*|_[^_\s][^_]*_)|(\[[^\]]*\]\([^)\s]+\))|(https?:\/\/[^\s)>\]]+)/g;

export function inlineMarkdown(text: string): Inline[] {
  const out: Inline[] = [];
  let last = 0;
  let key = 0;
  for (const match of text.matchAll(INLINE)) {
    const at = match.index ?? 0;
    if (at > last) out.push(text.slice(last, at));
    const [whole, code, bold, emphasis, link, bare] = match;
    // Underscores inside a word (snake_case_names) are part of it, not emphasis.
    const inWord = emphasis?.startsWith('_') && (/\w/.test(text[at - 1] ?? '') || /\w/.test(text[at + whole.length] ?? ''));
    if (inWord) {
      out.push(whole);
      last = at + whole.length;
      continue;
    }
    if (code) out.push(<code key={key++}>{code.slice(1, -1)}</code>);
    else if (bold) out.push(<strong key={key++}>{inlineMarkdown(bold.slice(2, -2))}</strong>);
    else if (emphasis) out.push(<em key={key++}>{inlineMarkdown(emphasis.slice(1, -1))}</em>);
    else if (link) {
      const split = link.indexOf('](');
      const label = link.slice(1, split);
      const url = link.slice(split + 2, -1);
      out.push(
        <ExternalLink key={key++} url={url}>
          {label ? inlineMarkdown(label) : url}
        </ExternalLink>,
      );
    } else if (bare) out.push(<ExternalLink key={key++} url={bare} />);
    else out.push(whole);
    last = at + whole.length;
  }
  if (last < text.length) out.push(text.slice(last));
  return out;
}

// The cells of one table row: split at each "|" that is not escaped, the outer ones dropped.
export function tableCells(line: string): string[] {
  let text = line.trim();
  if (text.startsWith('|')) text = text.slice(1);
  if (text.endsWith('|') && !text.endsWith('\\|')) text = text.slice(0, -1);
  const cells: string[] = [];
  let cell = '';
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '\\' && text[i + 1] === '|') {
      cell += '|';
      i++;
    } else if (text[i] === '|') {
      cells.push(cell.trim());
      cell = '';
    } else cell += text[i];
  }
  cells.push(cell.trim());
  return cells;
}

type Align = 'left' | 'center' | 'right' | undefined;

// The alignments of a table's delimiter row ("| --- | :-: | --: |"), or null when the line is not one.
function delimiterRow(line: string): Align[] | null {
  if (!line.includes('-') || !/^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/.test(line)) return null;
  return tableCells(line).map((cell) =>
    cell.startsWith(':') && cell.endsWith(':') ? 'center' : cell.endsWith(':') ? 'right' : cell.startsWith(':') ? 'left' : undefined,
  );
}

// A table starts where a row with a "|" has a delimiter row of as many cells under it.
function startsTable(lines: string[], i: number): Align[] | null {
  const head = lines[i];
  const under = lines[i + 1];
  if (!head?.includes('|') || under === undefined) return null;
  const aligns = delimiterRow(under);
  return aligns && aligns.length === tableCells(head).length ? aligns : null;
}

function Heading({ level, children }: { level: number; children: ComponentChildren }) {
  if (level <= 1) return <h2>{children}</h2>;
  if (level === 2) return <h3>{children}</h3>;
  if (level === 3) return <h4>{children}</h4>;
  return <h5>{children}</h5>;
}

export function Markdown({ text }: { text: string }) {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  const blocks: VNode[] = [];
  let i = 0;
  let key = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (line.trim() === '') {
      i++;
      continue;
    }
    if (line.trimStart().startsWith('```')) {
      const code: string[] = [];
      i++;
      while (i < lines.length && !lines[i].trimStart().startsWith('```')) code.push(lines[i++]);
      i++;
      blocks.push(
        <pre key={key++}>
          <code>{code.join('\n')}</code>
        </pre>,
      );
      continue;
    }
    const aligns = startsTable(lines, i);
    if (aligns) {
      const header = tableCells(lines[i]);
      i += 2;
      const rows: string[][] = [];
      while (i < lines.length && lines[i].trim() !== '' && lines[i].includes('|')) rows.push(tableCells(lines[i++]));
      // A row has the header's cells: missing ones are empty, extra ones are dropped.
      const cellsOf = (row: string[]) => header.map((_, n) => row[n] ?? '');
      blocks.push(
        <div key={key++} class="markdown-table">
          <table>
            <thead>
              <tr>
                {header.map((cell, n) => (
                  <th key={n} style={aligns[n] ? { textAlign: aligns[n] } : undefined}>
                    {inlineMarkdown(cell)}
                  </th>
                ))}
              </tr>
            </thead>
            {rows.length > 0 && (
              <tbody>
                {rows.map((row, r) => (
                  <tr key={r}>
                    {cellsOf(row).map((cell, n) => (
                      <td key={n} style={aligns[n] ? { textAlign: aligns[n] } : undefined}>
                        {inlineMarkdown(cell)}
                      </td>
                    ))}
                  </tr>
                ))}
              </tbody>
            )}
          </table>
        </div>,
      );
      continue;
    }
    const heading = /^(#{1,6})\s+(.*)$/.exec(line);
    if (heading) {
      blocks.push(
        <Heading key={key++} level={heading[1].length}>
          {inlineMarkdown(heading[2])}
        </Heading>,
      );
      i++;
      continue;
    }
    if (/^\s*[-*+]\s+/.test(line) || /^\s*\d+[.)]\s+/.test(line)) {
      const ordered = /^\s*\d+[.)]\s+/.test(line);
      const start = ordered ? Number(/\d+/.exec(line)?.[0] ?? 1) : 1;
      const pattern = ordered ? /^\s*\d+[.)]\s+/ : /^\s*[-*+]\s+/;
      const items: string[] = [];
      while (i < lines.length && pattern.test(lines[i])) items.push(lines[i++].replace(pattern, ''));
      const children = items.map((item, n) => <li key={n}>{inlineMarkdown(item)}</li>);
      blocks.push(ordered ? <ol key={key++} start={start === 1 ? undefined : start}>{children}</ol> : <ul key={key++}>{children}</ul>);
      continue;
    }
    if (line.startsWith('>')) {
      const quoted: string[] = [];
      while (i < lines.length && lines[i].startsWith('>')) quoted.push(lines[i++].replace(/^>\s?/, ''));
      blocks.push(<blockquote key={key++}>{inlineMarkdown(quoted.join(' '))}</blockquote>);
      continue;
    }
    const paragraph: string[] = [];
    while (
      i < lines.length &&
      lines[i].trim() !== '' &&
      !/^(#{1,6})\s/.test(lines[i]) &&
      !/^\s*([-*+]|\d+[.)])\s+/.test(lines[i]) &&
      !lines[i].trimStart().startsWith('```') &&
      !lines[i].startsWith('>') &&
      !startsTable(lines, i)
    )
      paragraph.push(lines[i++]);
    blocks.push(<p key={key++}>{inlineMarkdown(paragraph.join(' '))}</p>);
  }
  return <div class="markdown">{blocks}</div>;
}

// One line of a model's text (an activity line, a summary) with its inline marks only.
export function InlineMarkdown({ text }: { text: string }) {
  return <span class="markdown-inline">{inlineMarkdown(text)}</span>;
}
