// @vitest-environment happy-dom
// The fill-in-the-middle panel against a stand-in for the native command.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import { FillInMiddle } from './fill_in_middle';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

describe('fill in the middle', () => {
  it('sends prefix and suffix with the defaults left to the command and shows the completion', async () => {
    native.answers.set('fim_complete', () => ({ completion: ' x + 1', inputTokens: 7, outputTokens: 2 }));
    await show(<FillInMiddle />);
    await type('#fim-prefix', 'def f(x):\n  return');
    await click(button('Complete'));
    expect(native.sent('fim_complete')).toEqual([
      { request: { prefix: 'def f(x):\n  return', suffix: '', model: null, maxTokens: null, temperature: null, stop: null } },
    ]);
    expect(find('[data-field="completion"]').textContent).toBe(' x + 1');
  });

  it('shows the refusal', async () => {
    native.answers.set('fim_complete', () => {
      throw new Error('API key required for FIM completions (configure Gemini key or enable managed mode)');
    });
    await show(<FillInMiddle />);
    await type('#fim-prefix', 'a');
    await click(button('Complete'));
    expect(find('[role="alert"]').textContent).toContain('API key required');
    expect(root.querySelector('[data-field="completion"]')).toBeNull();
  });
});
