// What the models have cost: totals, per provider and per model, refreshed whenever a call is
// metered, and the store's cost alerts as they arrive.

import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import { listen } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { count, dollars } from '../../controls/numbers';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { type UsageAlert, type UsageSummary, usageCommands } from './commands';

export function UsagePanel() {
  const summary = useLoaded(usageCommands.summary);
  const refresh = useAction();
  const [alerts, setAlerts] = useState<UsageAlert[]>([]);
  const [dismissed, setDismissed] = useState<ReadonlySet<string>>(new Set());

  // Every metered call sends "usage-updated" and each summary reads the whole table, so a
  // burst of calls asks once more after the summary in flight rather than once per call.
  const running = useRef(false);
  const again = useRef(false);
  const reloadOnChange = useCallback(async () => {
    if (running.current) {
      again.current = true;
      return;
    }
    running.current = true;
    try {
      do {
        again.current = false;
        await summary.reload();
      } while (again.current);
    } finally {
      running.current = false;
    }
  }, [summary.reload]);
  useEffect(() => listen('usage-updated', () => void reloadOnChange()), [reloadOnChange]);
  // The store sends its newest open alerts after every metered call: the latest list replaces
  // the one shown.
  useEffect(
    () => listen('usage-alert', setAlerts),
    [],
  );

  const alertKey = (alert: UsageAlert, index: number) =>
    typeof alert.id === 'string' ? alert.id : `${String(alert.ts)}:${alert.message}:${index}`;
  const shown = alerts.filter((alert, index) => !dismissed.has(alertKey(alert, index)));

  return (
    <fieldset class="panel" data-panel="usage">
      <legend>Usage</legend>
      {shown.map((alert, index) => (
        <div key={alertKey(alert, index)} class={`notice alert ${alert.severity === 'critical' ? 'critical' : ''}`} role="alert">
          <span>{alert.message || 'A usage alert was raised.'}</span>
          <button
            class="dismiss"
            aria-label="Dismiss"
            onClick={() => setDismissed(new Set([...dismissed, alertKey(alert, index)]))}
          >
            ×
          </button>
        </div>
      ))}
      <div class="row spread">
        <span class="muted">All metered calls, updated as they happen.</span>
        <button onClick={() => refresh.run(summary.reload)} disabled={refresh.busy}>
          Refresh
        </button>
      </div>
      <ErrorText text={summary.error} />
      {summary.value && <Summary summary={summary.value} />}
    </fieldset>
  );
}

function Summary({ summary }: { summary: UsageSummary }) {
  if (summary.recordCount === 0) return <p class="muted">No usage recorded yet.</p>;
  const totals: [string, string][] = [
    ['Cost', dollars(summary.totalCost)],
    ['Calls', count(summary.recordCount)],
    ['Input tokens', count(summary.totalInputTokens)],
    ['Output tokens', count(summary.totalOutputTokens)],
  ];
  if (summary.totalReasoningTokens) totals.push(['Reasoning tokens', count(summary.totalReasoningTokens)]);
  if (summary.totalCachedTokens) totals.push(['Cached tokens', count(summary.totalCachedTokens)]);
  if (summary.totalImages) totals.push(['Images', count(summary.totalImages)]);
  if (summary.totalImageEdits) totals.push(['Image edits', count(summary.totalImageEdits)]);
  if (summary.totalVideoSeconds) totals.push(['Video seconds', count(summary.totalVideoSeconds)]);
  if (summary.totalVoiceSeconds) totals.push(['Voice seconds', count(summary.totalVoiceSeconds)]);
  if (summary.totalSearches) totals.push(['Searches', count(summary.totalSearches)]);

  const models = [...summary.byModel].sort((a, b) => b.totalCost - a.totalCost || a.model.localeCompare(b.model));
  return (
    <>
      <dl class="totals" data-usage-totals>
        {totals.map(([name, value]) => (
          <div key={name}>
            <dt>{name}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <UsageTable
        caption="By provider"
        nameHeader="Provider"
        rows={summary.byProvider.map((row) => ({ name: row.provider, ...row }))}
      />
      <UsageTable caption="By model" nameHeader="Model" rows={models.map((row) => ({ name: row.model, ...row }))} />
    </>
  );
}

function UsageTable(props: {
  caption: string;
  nameHeader: string;
  rows: { name: string; count: number; inputTokens: number; outputTokens: number; totalCost: number }[];
}) {
  if (props.rows.length === 0) return null;
  return (
    <table class="usage-table">
      <caption>{props.caption}</caption>
      <thead>
        <tr>
          <th scope="col">{props.nameHeader}</th>
          <th scope="col">Calls</th>
          <th scope="col">Input</th>
          <th scope="col">Output</th>
          <th scope="col">Cost</th>
        </tr>
      </thead>
      <tbody>
        {props.rows.map((row) => (
          <tr key={row.name}>
            <th scope="row">{row.name || '—'}</th>
            <td>{count(row.count)}</td>
            <td>{count(row.inputTokens)}</td>
            <td>{count(row.outputTokens)}</td>
            <td>{dollars(row.totalCost)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
