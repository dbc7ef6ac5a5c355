import { useState } from 'preact/hooks';

import type { RouteInfo } from '../../routes';
import { PlanningReviewPanel } from './planning_review_panel';
import { ServiceMissionsPanel } from './service_missions_panel';

type Tab = 'review' | 'missions';
const TABS: [Tab, string][] = [['review', 'Planning review'], ['missions', 'Service missions']];

// Planning software work with models before it is carried out.
export function MissionsView({ info }: { info: RouteInfo }) {
  const [tab, setTab] = useState<Tab>('review');
  return (
    <section class="view settings missions-view">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <div class="segmented tabs" role="tablist" aria-label="Missions">
        {TABS.map(([key, label]) => (
          <button key={key} role="tab" aria-selected={tab === key} class={tab === key ? 'selected' : ''}
            onClick={() => setTab(key)}>
            {label}
          </button>
        ))}
      </div>
      {tab === 'missions' && <ServiceMissionsPanel />}
      {tab === 'review' && <PlanningReviewPanel />}
    </section>
  );
}
