// @vitest-environment happy-dom
// The AI search panel against a stand-in for the native command: filters, citations, follow-up.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import { AiSearchPanel, listOrNull } from './ai_search';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

const answer = (id: string, citations: string[]) => ({
  content: 'The answer',
  citations,
  inputTokens: 4,
  outputTokens: 7,
  model: 'grok-served',
  responseId: id,
  reasoningTokens: 0,
  cachedTokens: 0,
});

describe('AI search', () => {
  it('sends the filters, lists the citations and follows up from the last answer', async () => {
    let calls = 0;
    native.answers.set('ai_search', () => answer(`resp-${++calls}`, ['https://a.test', 'https://b.test']));
    await show(<AiSearchPanel />);
    await type('#search-query', 'what happened');
    await type('#search-mode', 'both');
    await type('#search-domains', 'a.test, b.test');
    await click(button('Search'));
    await click(button('Follow up'));
    const sent = native.sent('ai_search');
    expect(sent[0]).toEqual({
      request: {
        query: 'what happened',
        model: null,
        maxTokens: null,
        mode: 'both',
        allowedDomains: ['a.test', 'b.test'],
        excludedDomains: null,
        xHandles: null,
        xExcludedHandles: null,
        previousResponseId: null,
      },
    });
    expect(sent[1].request.previousResponseId).toBe('resp-1');
    const links = Array.from(root.querySelectorAll('[data-field="citations"] a')).map((a) => a.getAttribute('href'));
    expect(links).toEqual(['https://a.test', 'https://b.test']);
    expect(find('[data-field="content"]').textContent).toBe('The answer');
  });

  it('shows a refusal and no citations list for an answer without citations', async () => {
    native.answers.set('ai_search', () => {
      throw new Error('XAI_API_KEY not set — use Trellion mode or provide a direct xAI key');
    });
    await show(<AiSearchPanel />);
    await type('#search-query', 'q');
    await click(button('Search'));
    expect(find('[role="alert"]').textContent).toContain('XAI_API_KEY not set');
    native.answers.set('ai_search', () => answer('r', []));
    await click(button('Search'));
    expect(root.querySelector('[data-field="citations"]')).toBeNull();
    expect(listOrNull('  ')).toBeNull();
  });
});
