// @vitest-environment happy-dom
// The memory page against a stand-in for the knowledge store: facts (search, list, save,
// forget), the memory switch, conversations with messages and incognito marks, and companions.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { MemoryFact } from '../../generated/commands';
import { NativeStandIn, button, click, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import type { RouteInfo } from '../../routes';
import { MemoryView } from './page';

let native: NativeStandIn;
let facts: MemoryFact[];
let enabled: boolean;
let incognito: boolean;

const info: RouteInfo = { path: '/memory', title: 'Memory', section: 'Manage', holds: 'Memory.', page: MemoryView };
const fact = (id: string, content: string): MemoryFact => ({
  id, category: 'fact', content, source_conv_id: null, source_msg_id: null, project: 'kestrune', tags: 'style',
  confidence: 1, created_at: '2025-03-01T10:00:00Z', updated_at: '2025-03-01T10:00:00Z', superseded_by: null,
});
const shownFacts = () => [...root.querySelectorAll('.fact-content')].map((cell) => cell.textContent);
const tab = (label: string) => click([...root.querySelectorAll<HTMLElement>('[role="tab"]')].find((b) => b.textContent === label)!);

beforeEach(() => {
  facts = [fact('f1', 'Tabs over spaces'), fact('f2', 'Ninja builds')];
  enabled = true;
  incognito = false;
  native = new NativeStandIn();
  native.answers
    .set('knowledge_stats', () => ({ conversationCount: 1, messageCount: 2, factCount: facts.length, memoryEnabled: enabled }))
    .set('knowledge_list_facts', () => facts)
    .set('knowledge_search', ({ query }) =>
      facts.filter((f) => f.content.toLowerCase().includes(query.toLowerCase())).map((f) => ({ ...f, rank: -1 })))
    .set('knowledge_forget_fact', ({ factId }) => {
      facts = facts.filter((f) => f.id !== factId);
      return null;
    })
    .set('knowledge_save_fact', ({ content, category, project, tags }) => {
      if (!enabled) return Promise.reject('Memory is disabled');
      facts = [{ ...fact('f3', content), category, project: project ?? null, tags: tags ?? null }, ...facts];
      return 'f3';
    })
    .set('get_memory_enabled', () => enabled)
    .set('set_memory_enabled', (args) => {
      enabled = args.enabled;
      return null;
    })
    .set('knowledge_list_conversations', () => [
      { id: 'c1', title: 'First chat', source: 'chat', model: 'grok', message_count: 2, created_at: 't', updated_at: 't', incognito },
    ])
    .set('knowledge_get_messages', () => [
      { id: 'm1', conversation_id: 'c1', role: 'user', content: 'hello', seq: 1, created_at: 't', tool_name: null, tool_args: null, tool_call_id: null, input_tokens: 0, output_tokens: 0 },
    ])
    .set('set_session_incognito', (args) => {
      incognito = args.incognito;
      return null;
    })
    .set('get_memory_stats', () => 'Memory stats:\n- Total facts: 1\n- Sessions: 0\n- Projects: 0')
    .set('load_companion_memories_cmd', () => [{ ts: 't', scope: 'companion:ab', tags: ['x'], content: 'Likes tea' }])
    .set('save_companion_memory', () => 'Saved memory fact memory_fact:z (companion:ab scope, 1 tags)')
    .set('search_agent_memories', () => [{ ts: '', scope: 'global', tags: [], content: 'Global kiwi' }]);
  mount(native);
});

afterEach(unmount);

describe('memory page', () => {
  it('lists facts, forgets one and saves one', async () => {
    await show(<MemoryView info={info} />);
    expect(shownFacts()).toEqual(['Tabs over spaces', 'Ninja builds']);
    expect(find('[data-totals="knowledge"]').textContent).toContain('Facts2');
    await click(find('[data-forget="f1"]'));
    expect(native.sent('knowledge_forget_fact')).toEqual([{ factId: 'f1' }]);
    expect(shownFacts()).toEqual(['Ninja builds']);
    expect(find('[data-totals="knowledge"]').textContent).toContain('Facts1');

    await type('#new-fact-content', 'Prefers short names');
    await type('#new-fact-tags', 'naming, style ,');
    await click(button('Save fact'));
    expect(native.sent('knowledge_save_fact')).toEqual([
      { category: 'fact', content: 'Prefers short names', project: null, tags: 'naming, style' },
    ]);
    expect(shownFacts()[0]).toBe('Prefers short names');
  });

  it('searches and filters by project and category', async () => {
    await show(<MemoryView info={info} />);
    await type('#fact-query', 'ninja');
    await type('#fact-project', 'kestrune');
    await click(button('Search'));
    expect(native.sent('knowledge_search')).toEqual([{ query: 'ninja', project: 'kestrune', category: null, limit: null }]);
    expect(shownFacts()).toEqual(['Ninja builds']);
    await type('#fact-category', 'fact');
    await click(button('List'));
    expect(native.sent('knowledge_list_facts').at(-1)).toEqual({ project: 'kestrune', category: 'fact', limit: null });
  });

  it('switches memory off and shows the refusal to save', async () => {
    await show(<MemoryView info={info} />);
    expect(native.sent('get_memory_enabled')).toHaveLength(1);
    await click(find('[role="switch"]'));
    expect(native.sent('set_memory_enabled')).toEqual([{ enabled: false }]);
    // The switch reads the flag back from its own command.
    expect(native.sent('get_memory_enabled')).toHaveLength(2);
    expect(find<HTMLInputElement>('[role="switch"]').checked).toBe(false);
    await type('#new-fact-content', 'x');
    await click(button('Save fact'));
    expect(find('[role="alert"]').textContent).toBe('Memory is disabled');
  });

  it('shows the switch as the store\'s flag says', async () => {
    enabled = false;
    native.answers.set('knowledge_stats', () => ({ conversationCount: 1, messageCount: 2, factCount: 2, memoryEnabled: true }));
    await show(<MemoryView info={info} />);
    expect(find<HTMLInputElement>('[role="switch"]').checked).toBe(false);
  });

  it('shows a conversation and marks it incognito', async () => {
    await show(<MemoryView info={info} />);
    await tab('Conversations');
    expect(native.sent('knowledge_list_conversations')).toEqual([{ limit: 50, offset: 0, source: null }]);
    await click(button('First chat'));
    expect(find('[data-panel="messages"]').textContent).toContain('hello');
    const box = find<HTMLInputElement>('[data-conversation="c1"] input');
    box.checked = true;
    box.dispatchEvent(new Event('change', { bubbles: true }));
    await click(find('[data-conversation="c1"]'));
    expect(native.sent('set_session_incognito')).toEqual([{ conversationId: 'c1', incognito: true }]);
    expect(find<HTMLInputElement>('[data-conversation="c1"] input').checked).toBe(true);
  });

  it('loads, saves and searches companion memories', async () => {
    await show(<MemoryView info={info} />);
    await tab('Companions');
    expect(find('[data-agent-memory-stats]').textContent).toContain('Total facts: 1');
    await type('#companion-id', 'ab');
    await click(button('Load memories'));
    expect(find('[data-entries="companion"]').textContent).toContain('Likes tea');
    await type('#companion-content', 'Likes coffee');
    await type('#companion-tags', 'drinks');
    await click(button('Save memory'));
    expect(native.sent('save_companion_memory')).toEqual([{ companionId: 'ab', content: 'Likes coffee', tags: ['drinks'] }]);
    expect(find('[data-companion-saved]').textContent).toContain('companion:ab scope');
    await type('#agent-memory-query', 'kiwi');
    await click(button('Search'));
    expect(native.sent('search_agent_memories')).toEqual([{ query: 'kiwi', scope: null, maxResults: null }]);
    expect(find('[data-entries="agent-search"]').textContent).toContain('Global kiwi');
  });
});
