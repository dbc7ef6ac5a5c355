import { useState } from 'preact/hooks';

import type { RouteInfo } from '../../routes';
import { makeSessionStore } from '../../stores/chat_session';
import { AiSearchPanel } from './ai_search';
import { ResearchTab } from './research';
import { SearchHistoryPanel } from './search_history';
import { WebSearchPanel } from './web_search';

const TABS = [
  ['search', 'Search'],
  ['research', 'Research'],
] as const;
type Tab = (typeof TABS)[number][0];

// The tab shown when the user comes back.
export const searchTabs = makeSessionStore(() => ({
  tab: 'search' as Tab,
}));

// Searching the web: Brave and grounded search with the saved history and the AI search through
// a model; and research, deep tasks in the background and reports written iteration by iteration.
export function SearchView({ info }: { info: RouteInfo }) {
  const [saves, setSaves] = useState(0);
  const [tab, setTab] = searchTabs.use('tab');
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <div class="segmented tabs" role="tablist" aria-label="Search">
        {TABS.map(([key, label]) => (
          <button key={key} role="tab" aria-selected={tab === key} class={tab === key ? 'selected' : ''} onClick={() => setTab(key)}>
            {label}
          </button>
        ))}
      </div>
      {tab === 'search' && (
        <>
          <WebSearchPanel onSaved={() => setSaves((count) => count + 1)} />
          <SearchHistoryPanel version={saves} />
          <AiSearchPanel />
        </>
      )}
      {tab === 'research' && <ResearchTab />}
    </section>
  );
}
