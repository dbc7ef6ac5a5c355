import { useState } from 'preact/hooks';

import type { RouteInfo } from '../../routes';
import { AlertsTab } from './alerts_tab';
import { MemoryTab } from './memory_tab';
import { OverviewTab } from './overview_tab';
import { QueryTab } from './query_tab';
import { TablesTab } from './tables_tab';
import { ToolPerfTab } from './tool_perf_tab';

type Tab = 'overview' | 'tables' | 'query' | 'alerts' | 'perf' | 'memory';
const TABS: [Tab, string][] = [
  ['overview', 'Overview'],
  ['tables', 'Tables'],
  ['query', 'Query'],
  ['alerts', 'Alerts'],
  ['perf', 'Tool performance'],
  ['memory', 'Memory'],
];

// The database console: the store's survey, its tables, a query console, alerts, tool
// performance and the agents' memory.
export function DatabaseView({ info }: { info: RouteInfo }) {
  const [tab, setTab] = useState<Tab>('overview');
  return (
    <section class="view settings database-view">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <div class="segmented tabs" role="tablist" aria-label="Database console">
        {TABS.map(([key, label]) => (
          <button key={key} role="tab" aria-selected={tab === key} class={tab === key ? 'selected' : ''} onClick={() => setTab(key)}>
            {label}
          </button>
        ))}
      </div>
      {tab === 'overview' && <OverviewTab />}
      {tab === 'tables' && <TablesTab />}
      {tab === 'query' && <QueryTab />}
      {tab === 'alerts' && <AlertsTab />}
      {tab === 'perf' && <ToolPerfTab />}
      {tab === 'memory' && <MemoryTab />}
    </section>
  );
}
