import { useState } from 'preact/hooks';

import { KeyGate, makerActive } from '../../controls/key_gate';
import type { RouteInfo } from '../../routes';
import { CollectionsPanel } from './collections_panel';
import { CorporaPanel } from './corpora_panel';

type Tab = 'collections' | 'corpora';
const TABS: [Tab, string][] = [['collections', 'Collections'], ['corpora', 'Corpora']];

// Document collections on the maker's service or xAI, and Vertex AI retrieval corpora.
export function CollectionsView({ info }: { info: RouteInfo }) {
  const [tab, setTab] = useState<Tab>('collections');
  return (
    <section class="view settings collections-view">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <div class="segmented tabs" role="tablist" aria-label="Collections and corpora">
        {TABS.map(([key, label]) => (
          <button key={key} role="tab" aria-selected={tab === key} class={tab === key ? 'selected' : ''} onClick={() => setTab(key)}>
            {label}
          </button>
        ))}
      </div>
      {tab === 'collections' ? (
        <KeyGate
          holds={(s) => makerActive(s) || s.xai || s.xai_management}
          what="Collections need an xAI key (or an xAI management key)"
          legend="Collections"
          panel="collections"
        >
          <CollectionsPanel />
        </KeyGate>
      ) : (
        <CorporaPanel />
      )}
    </section>
  );
}
