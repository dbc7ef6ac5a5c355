// The log of tool and service calls: filters, pages newest first, statistics with the latest
// failures, and clearing.

import { useCallback, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { count } from '../../controls/numbers';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { PAGE_SIZE, type ToolLogEntry, type ToolLogFilters, pairsOf, toolLogCommands } from './commands';
import { CountTable, Field, Totals } from './parts';
import { readableDate } from '../../controls/dates';

type FilterKey = keyof ToolLogFilters;
const FIELDS: [FilterKey, string][] = [
  ['tool', 'Tool'],
  ['source', 'Source'],
  ['status', 'Status'],
  ['provider', 'Provider'],
  ['search', 'Search'],
];

// Empty fields do not filter.
function filtersOf(form: Record<FilterKey, string>): ToolLogFilters {
  const filters: ToolLogFilters = {};
  for (const [key] of FIELDS) if (form[key] !== '') filters[key] = form[key];
  return filters;
}

const EMPTY: Record<FilterKey, string> = { tool: '', source: '', status: '', provider: '', search: '' };

export function ToolLogTab() {
  const [form, setForm] = useState(EMPTY);
  const [applied, setApplied] = useState<ToolLogFilters>({});
  const [offset, setOffset] = useState(0);
  const loadPage = useCallback(() => toolLogCommands.page(applied, offset), [applied, offset]);
  const entries = useLoaded(loadPage);
  const stats = useLoaded(toolLogCommands.stats);
  const clearing = useAction();
  const [cleared, setCleared] = useState<string | null>(null);

  const refresh = () => {
    void entries.reload();
    void stats.reload();
  };
  const clear = () =>
    clearing.run(async () => {
      setCleared(await toolLogCommands.clear());
      setOffset(0);
      refresh();
    });

  return (
    <div data-tab="tools">
      <fieldset class="panel" data-panel="tool-filters">
        <legend>Filters</legend>
        {FIELDS.map(([key, label]) => (
          <Field
            key={key}
            id={`tool-log-${key}`}
            label={label}
            value={form[key]}
            onInput={(value) => setForm({ ...form, [key]: value })}
          />
        ))}
        <div class="row">
          <button
            onClick={() => {
              setApplied(filtersOf(form));
              setOffset(0);
            }}
          >
            Apply filters
          </button>
          <button onClick={refresh}>Refresh</button>
        </div>
      </fieldset>

      <fieldset class="panel" data-panel="tool-list">
        <legend>Calls</legend>
        {noLogYet(entries.error) ? (
          <p class="muted" data-tool-log-empty>
            No tool calls have been logged yet. Calls appear here once an agent, the chat or a service uses a tool.
          </p>
        ) : (
          <ErrorText text={entries.error} />
        )}
        {entries.value && entries.value.length === 0 && <p class="muted">No calls match.</p>}
        {entries.value && entries.value.length > 0 && <CallTable calls={entries.value} />}
        <div class="row">
          <button onClick={() => setOffset(Math.max(0, offset - PAGE_SIZE))} disabled={offset === 0}>
            Newer
          </button>
          <span class="muted" data-tool-offset>
            From {count(offset + 1)}
          </span>
          <button
            onClick={() => setOffset(offset + PAGE_SIZE)}
            disabled={!entries.value || entries.value.length < PAGE_SIZE}
          >
            Older
          </button>
        </div>
      </fieldset>

      <fieldset class="panel" data-panel="tool-stats">
        <legend>Statistics</legend>
        {stats.value && (
          <>
            <Totals
              name="tools"
              items={[
                ['Calls', count(stats.value.total)],
                ['Succeeded', count(stats.value.ok)],
                ['Other outcomes', count(stats.value.errors)],
                ['Mean duration', `${count(stats.value.avgDurationMs)} ms`],
              ]}
            />
            <CountTable caption="By tool" header="Tool" rows={rowsOf(stats.value.byTool)} />
            <CountTable caption="By provider" header="Provider" rows={rowsOf(stats.value.byProvider)} />
            <CountTable caption="By source" header="Source" rows={rowsOf(stats.value.bySource)} />
            {stats.value.recentErrors.length > 0 && (
              <>
                <h2 class="subhead">Recent errors</h2>
                <CallTable calls={stats.value.recentErrors} />
              </>
            )}
          </>
        )}
      </fieldset>

      <fieldset class="panel" data-panel="tool-clear">
        <legend>Clear</legend>
        <div class="row">
          <button onClick={() => void clear()} disabled={clearing.busy}>
            Clear tool log
          </button>
          {cleared && <span class="muted" data-tool-cleared>{cleared}</span>}
        </div>
        <ErrorText text={clearing.error} />
      </fieldset>
    </div>
  );
}

// The log file is made by the first logged call; before that, reading it finds no file.
function noLogYet(error: string | null | undefined): boolean {
  return !!error && error.includes('(os error 2)');
}

function rowsOf(value: unknown) {
  return pairsOf(value).map(([name, n]) => ({ name, count: n }));
}

function CallTable({ calls }: { calls: ToolLogEntry[] }) {
  return (
    <table class="usage-table tool-calls">
      <thead>
        <tr>
          <th scope="col">Tool</th>
          <th scope="col">Time</th>
          <th scope="col">Source</th>
          <th scope="col">Provider</th>
          <th scope="col">Status</th>
          <th scope="col">Duration</th>
        </tr>
      </thead>
      <tbody>
        {calls.map((call, index) => (
          <tr key={`${call.ts}|${call.tool}|${index}`} title={call.error ?? call.inputSummary}>
            <th scope="row">{call.tool}</th>
            <td>{readableDate(call.ts)}</td>
            <td>{call.source}</td>
            <td>{call.provider || '—'}</td>
            <td class={call.status === 'error' ? 'error' : ''}>
              {call.status}
              {call.error ? `: ${call.error}` : ''}
            </td>
            <td>{count(call.durationMs)} ms</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
