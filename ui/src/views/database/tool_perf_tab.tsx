// How the tools perform, from the telemetry the store aggregates: by tool, by day and by hour.

import { useCallback, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useLoaded } from '../../controls/use_loaded';
import { databaseCommands } from './commands';
import { RowsTable } from './rows_table';

export function ToolPerfTab() {
  const [hours, setHours] = useState('48');
  const [applied, setApplied] = useState<number | null>(null);
  const load = useCallback(() => databaseCommands.toolPerf(applied), [applied]);
  const perf = useLoaded(load);
  const parsed = /^\d+$/.test(hours.trim()) ? Number(hours.trim()) : null;

  return (
    <div data-tab="tool-perf">
      <div class="field-row">
        <label for="perf-hours">Hours</label>
        <input id="perf-hours" inputMode="numeric" value={hours} onInput={(event) => setHours((event.target as HTMLInputElement).value)} />
        <button disabled={parsed === null} onClick={() => setApplied(parsed)}>
          Show
        </button>
      </div>
      <ErrorText text={perf.error} />
      {perf.value && (
        <>
          <fieldset class="panel" data-panel="perf-summary">
            <legend>By tool</legend>
            <RowsTable name="perf-summary" rows={perf.value.summary} columns={['tool', 'total_calls', 'avg_ms', 'max_ms', 'total_errors']} empty="No tool calls yet." />
          </fieldset>
          <fieldset class="panel" data-panel="perf-daily">
            <legend>By day</legend>
            <RowsTable name="perf-daily" rows={perf.value.daily} columns={['date', 'tool', 'call_count', 'avg_ms', 'max_ms', 'error_count']} empty="No days yet." />
          </fieldset>
          <fieldset class="panel" data-panel="perf-hourly">
            <legend>By hour</legend>
            <RowsTable
              name="perf-hourly"
              rows={perf.value.hourly}
              columns={['hour', 'tool', 'call_count', 'avg_ms', 'min_ms', 'max_ms', 'success_count', 'error_count']}
              empty="No hours yet."
            />
          </fieldset>
        </>
      )}
    </div>
  );
}
