// The latest metered calls one by one, and the data folder that holds the usage store.

import { useState } from 'preact/hooks';

import { readableDate } from '../../controls/dates';
import { ErrorText } from '../../controls/error_text';
import { count, dollars } from '../../controls/numbers';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { usageCommands } from './commands';

// The list holds every call ever metered, newest first; the newest few are what a reader looks
// for, and "Show more" goes further back a screenful at a time.
export const SHOWN_RECORDS = 20;

export function UsageRecords() {
  const records = useLoaded(usageCommands.records);
  const folder = useLoaded(usageCommands.dataFolder);
  const refresh = useAction();
  const [shown, setShown] = useState(SHOWN_RECORDS);
  const all = records.value ?? [];
  const latest = all.slice(0, shown);
  return (
    <fieldset class="panel" data-panel="usage-records">
      <legend>Latest calls</legend>
      <div class="row spread">
        <span class="muted" data-usage-folder>
          {folder.value ? <>Stored in <code>{folder.value}</code></> : ''}
        </span>
        <button onClick={() => refresh.run(records.reload)} disabled={refresh.busy}>
          Reload
        </button>
      </div>
      <ErrorText text={records.error ?? folder.error} />
      {records.value && latest.length === 0 && <p class="muted">No calls metered yet.</p>}
      {latest.length > 0 && (
        <table class="usage-table" data-usage-records>
          <thead>
            <tr>
              <th scope="col">Time</th>
              <th scope="col">Model</th>
              <th scope="col">Source</th>
              <th scope="col">Input</th>
              <th scope="col">Output</th>
              <th scope="col">Cost</th>
            </tr>
          </thead>
          <tbody>
            {latest.map((record, index) => (
              <tr key={`${record.ts}:${index}`}>
                <td>
                  <time dateTime={record.ts}>{readableDate(record.ts)}</time>
                </td>
                <th scope="row">{record.model || '—'}</th>
                <td>{record.source}</td>
                <td>{count(record.inputTokens)}</td>
                <td>{count(record.outputTokens)}</td>
                <td>{dollars(record.totalCost)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {all.length > latest.length && (
        <button class="small" onClick={() => setShown(shown + SHOWN_RECORDS)} data-usage-more>
          Show more ({count(all.length - latest.length)} older)
        </button>
      )}
    </fieldset>
  );
}
