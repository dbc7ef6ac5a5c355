// @vitest-environment happy-dom
// The Model tools panels against a stand-in for the native utilities: what they send and show.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import { RouteAdvice } from './route_advice';
import { TokenCounts } from './token_counts';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

describe('route advice', () => {
  it('sends blank choices as absent and shows the decision', async () => {
    native.answers.set('model_route', () => ({ model: 'gpt-5', provider: 'openai', reason: 'Only available provider' }));
    await show(<RouteAdvice />);
    await type('#route-prompt', 'hello there');
    await type('#route-override', '   ');
    await click(button('Advise'));
    expect(native.sent('model_route')).toEqual([{ prompt: 'hello there', category: null, modelOverride: null }]);
    expect(find('[data-field="model"]').textContent).toBe('gpt-5');
    expect(find('[data-field="reason"]').textContent).toBe('Only available provider');
  });

  it('sends the chosen task and model, and shows a refusal where the decision would be', async () => {
    native.answers.set('model_route', () => {
      throw new Error('invalid args `request` for command `model_route`: missing field `prompt`');
    });
    await show(<RouteAdvice />);
    await type('#route-category', 'research');
    await type('#route-override', 'claude-opus');
    await click(button('Advise'));
    expect(native.sent('model_route')).toEqual([{ prompt: '', category: 'research', modelOverride: 'claude-opus' }]);
    expect(find('[role="alert"]').textContent).toContain('missing field');
    expect(root.querySelector('[data-field="model"]')).toBeNull();
  });
});

describe('token counts', () => {
  const gpt4o = { id: 'gpt4o', aliases: ['gpt4o', 'openai'], vocab_size: 200000 };
  const claude = { id: 'claude', aliases: ['claude', 'anthropic'], vocab_size: 65000 };

  it('lists the loaded tokenizers and counts with the chosen one', async () => {
    native.answers.set('list_tokenizers', () => [claude, gpt4o]);
    native.answers.set('count_tokens', ({ text, model }) => ({ tokens: 3, chars: text.length, bytes: 9, model: model ?? 'gpt4o' }));
    await show(<TokenCounts />);
    expect(find('[data-list="tokenizers"]').textContent).toContain('65,000 tokens');
    await type('#token-text', 'héllo you');
    await click(button('Count text'));
    await type('#token-model', 'claude');
    await click(button('Count text'));
    expect(native.sent('count_tokens')).toEqual([
      { text: 'héllo you', model: null },
      { text: 'héllo you', model: 'claude' },
    ]);
    expect(find('[data-result="single"]').textContent).toBe('3 tokens · 9 characters · 9 bytes (claude)');
  });

  it('keeps counting off and says what to install when no tokenizer is loaded', async () => {
    native.answers.set('list_tokenizers', () => []);
    await show(<TokenCounts />);
    expect(find('[data-tokenizers-missing]').textContent).toContain('No tokenizer files are loaded');
    for (const label of ['Count text', 'Count each line', 'Every tokenizer', 'Count file']) {
      expect(button(label).disabled).toBe(true);
    }
  });

  it('counts each line, every tokenizer side by side, and shows a file failure', async () => {
    native.answers.set('list_tokenizers', () => [gpt4o]);
    native.answers.set('count_tokens_batch', ({ texts }) => ({
      items: texts.map((text) => ({ tokens: text.length, chars: text.length, bytes: text.length, model: 'gpt4o' })),
      total: { tokens: 5, chars: 5, bytes: 5, model: 'gpt4o' },
    }));
    native.answers.set('count_tokens_all_models', () => ({
      text_preview: 'ab...',
      counts: { gpt4o: 2, claude: 3 },
      chars: 5,
      bytes: 5,
    }));
    native.answers.set('count_tokens_file', () => {
      throw new Error('Failed to read /dev/zero: not a regular file');
    });
    await show(<TokenCounts />);
    await type('#token-text', 'ab\ncde');
    await click(button('Count each line'));
    expect(native.sent('count_tokens_batch')).toEqual([{ texts: ['ab', 'cde'], model: null }]);
    expect(root.querySelectorAll('[data-result="batch"] li')).toHaveLength(3);
    await click(button('Every tokenizer'));
    const rows = [...root.querySelectorAll('[data-result="everywhere"] tr')].map((row) => row.textContent);
    expect(rows).toEqual(['claude3', 'gpt4o2']);
    expect(root.querySelector('[data-result="batch"]')).toBeNull();
    await type('#token-path', '/dev/zero');
    await click(button('Count file'));
    expect(find('[role="alert"]').textContent).toBe('Failed to read /dev/zero: not a regular file');
  });
});
