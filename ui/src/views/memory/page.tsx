import { useState } from 'preact/hooks';

import type { RouteInfo } from '../../routes';
import { CompanionsTab } from './companions_tab';
import { ConversationsTab } from './conversations_tab';
import { FactsTab } from './facts_tab';

type Tab = 'facts' | 'conversations' | 'companions';
const TABS: [Tab, string][] = [
  ['facts', 'Facts'],
  ['conversations', 'Conversations'],
  ['companions', 'Companions'],
];

// What the agents remember: the knowledge store's facts and conversations, the memory switch,
// and the companions' long-term memories.
export function MemoryView({ info }: { info: RouteInfo }) {
  const [tab, setTab] = useState<Tab>('facts');
  return (
    <section class="view settings memory-view">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <div class="segmented tabs" role="tablist" aria-label="Memory">
        {TABS.map(([key, label]) => (
          <button key={key} role="tab" aria-selected={tab === key} class={tab === key ? 'selected' : ''} onClick={() => setTab(key)}>
            {label}
          </button>
        ))}
      </div>
      {tab === 'facts' && <FactsTab />}
      {tab === 'conversations' && <ConversationsTab />}
      {tab === 'companions' && <CompanionsTab />}
    </section>
  );
}
