// Alerts the store raised about costs and errors: list, acknowledge, clear the acknowledged.

import { useCallback, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { cell, databaseCommands } from './commands';
import { RowsTable } from './rows_table';
import { counted } from '../../controls/plural';

type Filter = 'all' | 'open' | 'acknowledged';
const FILTERS: [Filter, string][] = [
  ['all', 'All'],
  ['open', 'Open'],
  ['acknowledged', 'Acknowledged'],
];

export function AlertsTab() {
  const [filter, setFilter] = useState<Filter>('all');
  const load = useCallback(
    () => databaseCommands.alerts(filter === 'all' ? null : filter === 'acknowledged'),
    [filter],
  );
  const alerts = useLoaded(load);
  const acting = useAction();
  const [cleared, setCleared] = useState<number | null>(null);

  const acknowledge = (row: unknown) =>
    acting.run(async () => {
      await databaseCommands.acknowledge(cell(row, 'id'));
      await alerts.reload();
    });
  const clear = () =>
    acting.run(async () => {
      setCleared(await databaseCommands.clearAlerts());
      await alerts.reload();
    });

  return (
    <div data-tab="alerts">
      <div class="segmented" role="group" aria-label="Which alerts">
        {FILTERS.map(([key, label]) => (
          <button key={key} class={filter === key ? 'selected' : ''} aria-pressed={filter === key} onClick={() => setFilter(key)}>
            {label}
          </button>
        ))}
      </div>
      <ErrorText text={alerts.error ?? acting.error} />
      {alerts.value && (
        <RowsTable
          name="alerts"
          rows={alerts.value}
          columns={['ts', 'alert_type', 'severity', 'message', 'acknowledged']}
          empty="No alerts."
          action={{
            label: 'Acknowledge',
            key: 'id',
            run: (row) => void acknowledge(row),
            shown: (row) => cell(row, 'acknowledged') !== 'true',
          }}
        />
      )}
      <div class="row">
        <button onClick={() => void clear()} disabled={acting.busy}>
          Clear acknowledged
        </button>
        <button onClick={() => void alerts.reload()}>Refresh</button>
        {cleared !== null && (
          <span class="muted" data-alerts-cleared>
            Cleared {counted(cleared, 'alert')}
          </span>
        )}
      </div>
    </div>
  );
}
