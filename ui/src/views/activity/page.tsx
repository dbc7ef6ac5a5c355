import { useState } from 'preact/hooks';

import type { RouteInfo } from '../../routes';
import { ActivityTab } from './activity_tab';
import { ToolLogTab } from './tool_log_tab';

type Tab = 'activity' | 'tools';

// What models, tools and agents did: the activity journal and the log of tool calls.
export function ActivityView({ info }: { info: RouteInfo }) {
  const [tab, setTab] = useState<Tab>('activity');
  return (
    <section class="view settings activity-view">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <div class="segmented tabs" role="tablist" aria-label="Logs">
        <button
          role="tab"
          aria-selected={tab === 'activity'}
          class={tab === 'activity' ? 'selected' : ''}
          onClick={() => setTab('activity')}
        >
          Activity
        </button>
        <button
          role="tab"
          aria-selected={tab === 'tools'}
          class={tab === 'tools' ? 'selected' : ''}
          onClick={() => setTab('tools')}
        >
          Tool log
        </button>
      </div>
      {tab === 'activity' ? <ActivityTab /> : <ToolLogTab />}
    </section>
  );
}
