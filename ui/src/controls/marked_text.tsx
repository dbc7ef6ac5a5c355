// A tool's text (a research result, a refusal's advice) as it was written: every character shows as
// itself, so "'*.md'" keeps its asterisks, and only the HTML marks search services put around the
// words they matched become the emphasis they stand for.

import { Fragment, h } from 'preact';
import type { ComponentChildren } from 'preact';

import { markedRuns } from './activity_text';

export function MarkedText({ text }: { text: string }) {
  return (
    <span class="marked-text">
      {markedRuns(text).map(({ text: piece, marks }, index) => (
        <Fragment key={index}>
          {marks.reduceRight<ComponentChildren>((inner, mark) => h(mark, null, inner), piece)}
        </Fragment>
      ))}
    </span>
  );
}
