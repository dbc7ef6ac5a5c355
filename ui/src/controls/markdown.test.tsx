// @vitest-environment happy-dom
// Markdown tables as GitHub writes them: header, alignments, cells with inline marks and escaped
// bars, rows short or long, and what only looks like a table left as text; HTML in a cell stays text.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, mount, root, show, unmount } from '../test_support/page_harness';
import { Markdown, tableCells } from './markdown';

beforeEach(() => mount(new NativeStandIn()));
afterEach(unmount);

const cellTexts = (row: Element) => [...row.children].map((cell) => cell.textContent);

describe('Markdown tables', () => {
  it('splits rows into cells at unescaped bars', () => {
    const cases: [string, string[]][] = [
      ['| a | b |', ['a', 'b']],
      ['a | b', ['a', 'b']],
      ['| a \\| b | c |', ['a | b', 'c']],
      ['|  | x |', ['', 'x']],
      ['| one |', ['one']],
    ];
    for (const [line, cells] of cases) expect(tableCells(line), line).toEqual(cells);
  });

  it('renders a table with its alignments and inline marks, between paragraphs', async () => {
    await show(
      <Markdown
        text={[
          'The files I changed:',
          '| File | Lines | Note |',
          '|:-----|------:|:----:|',
          '| **hello.py** | 3 | `print` <img src=x onerror=alert(1)> |',
          '| a\\|b.txt | 10 |',
          '| extra | 1 | 2 | 3 |',
          '',
          'Done.',
        ].join('\n')}
      />,
    );
    const table = root.querySelector('.markdown table')!;
    expect(table).not.toBeNull();
    expect(cellTexts(table.querySelector('thead tr')!)).toEqual(['File', 'Lines', 'Note']);
    const rows = [...table.querySelectorAll('tbody tr')].map(cellTexts);
    expect(rows).toEqual([
      ['hello.py', '3', 'print <img src=x onerror=alert(1)>'],
      ['a|b.txt', '10', ''],
      ['extra', '1', '2'],
    ]);
    expect(table.querySelector('tbody td strong')?.textContent).toBe('hello.py');
    expect(table.querySelector('tbody td code')?.textContent).toBe('print');
    expect(root.querySelector('img')).toBeNull();
    const aligns = [...table.querySelectorAll('thead th')].map((th) => (th as HTMLElement).style.textAlign);
    expect(aligns).toEqual(['left', 'right', 'center']);
    expect([...root.querySelectorAll('.markdown > p')].map((p) => p.textContent)).toEqual(['The files I changed:', 'Done.']);
  });

  it('leaves bars without a delimiter row, or with one of another width, as text', async () => {
    await show(<Markdown text={['a | b', 'c | d', '', '| x | y |', '|---|', '| 1 | 2 |'].join('\n')} />);
    expect(root.querySelector('table')).toBeNull();
    expect([...root.querySelectorAll('.markdown > p')].map((p) => p.textContent)).toEqual([
      'a | b c | d',
      '| x | y | |---| | 1 | 2 |',
    ]);
  });
});
