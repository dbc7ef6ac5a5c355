import { describe, expect, it } from 'vitest';

import { readableActivity } from './activity_text';

describe('readableActivity', () => {
  it('reads a call\'s arguments and a result\'s HTML marks as a person would', () => {
    const cases: [string, string][] = [
      ['{"query":"fresnel lens","max_results":5}', 'query: fresnel lens, max_results: 5'],
      ['{"urls":["https://a.example"],"deep":true}', 'urls: ["https://a.example"], deep: true'],
      ['{}', ''],
      // Cut short by the native side: the whole members, and a mark that more followed.
      ['{"query":"lighthouse","sources":["a","b"],"note":"long te...[truncated]', 'query: lighthouse …'],
      ['The <b>Fresnel</b> lens &amp; its <strong>rings</strong>', 'The **Fresnel** lens & its **rings**'],
      ['A<br>B <em>c</em> <span class="x">d</span> &quot;e&quot; &#39;f&#39; &#x263A;', 'A B *c* d "e" \'f\' ☺'],
      // Text with neither stays as it was written.
      ['Searching for information...', 'Searching for information...'],
      ['x < y and y > z', 'x < y and y > z'],
      ['[1, 2, 3]', '[1, 2, 3]'],
      ['{not json', '{not json'],
    ];
    for (const [text, shown] of cases) expect(readableActivity(text), text).toBe(shown);
  });
});
