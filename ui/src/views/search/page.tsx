import { useState } from 'preact/hooks';

import type { RouteInfo } from '../../routes';
import { AiSearchPanel } from './ai_search';
import { SearchHistoryPanel } from './search_history';
import { WebSearchPanel } from './web_search';

// Searching the web: Brave and grounded search with the saved history, and the AI search
// through a model; the research tools join this page later.
export function SearchView({ info }: { info: RouteInfo }) {
  const [saves, setSaves] = useState(0);
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <WebSearchPanel onSaved={() => setSaves((count) => count + 1)} />
      <SearchHistoryPanel version={saves} />
      <AiSearchPanel />
    </section>
  );
}
