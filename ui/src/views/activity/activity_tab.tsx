// The activity journal: filters, the live list newest first with paging, one entry's details,
// statistics and sources, clearing older entries and exporting.

import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { listen } from '../../bridge';
import { CheckField } from '../../controls/check_field';
import { ErrorText } from '../../controls/error_text';
import { count, dollars } from '../../controls/numbers';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import {
  type ActivityEntry, type ActivityFilters, type ActivityPage, activityCommands, cursorAfter, listOf, localToUtc,
} from './commands';
import { CountTable, Field, Totals } from './parts';
import { readableDate } from '../../controls/dates';

const LEVELS = ['info', 'warn', 'error'] as const;

interface FilterForm {
  sources: string[];
  levels: string[];
  categories: string;
  tools: string;
  minCost: string;
  search: string;
  since: string;
  until: string;
}

const EMPTY_FORM: FilterForm = {
  sources: [], levels: [], categories: '', tools: '', minCost: '', search: '', since: '', until: '',
};

export function filtersOf(form: FilterForm): ActivityFilters {
  const filters: ActivityFilters = {
    sources: form.sources,
    levels: form.levels,
    categories: listOf(form.categories),
    tools: listOf(form.tools),
  };
  if (form.search.trim()) filters.search = form.search.trim();
  const since = localToUtc(form.since);
  if (since) filters.since = since;
  const until = localToUtc(form.until);
  if (until) filters.until = until;
  const minCost = Number.parseFloat(form.minCost);
  if (form.minCost.trim() && Number.isFinite(minCost)) filters.minCost = minCost;
  return filters;
}

// Whether a live entry belongs in the list the filters give; a search leaves that to the log.
function passes(entry: ActivityEntry, filters: ActivityFilters): boolean {
  const within = (list: string[] | undefined, value: string | undefined) =>
    !list || list.length === 0 || (value !== undefined && list.includes(value));
  if (filters.search !== undefined && filters.search !== null) return false;
  if (!within(filters.sources, entry.source) || !within(filters.levels, entry.level)) return false;
  if (!within(filters.categories, entry.category) || !within(filters.tools, entry.tool)) return false;
  if (filters.minCost != null && (entry.cost === undefined || entry.cost < filters.minCost)) return false;
  if (filters.until && entry.ts > filters.until) return false;
  if (filters.since && entry.ts < filters.since) return false;
  return true;
}

export function ActivityTab() {
  const [form, setForm] = useState<FilterForm>(EMPTY_FORM);
  const [applied, setApplied] = useState<ActivityFilters>(() => filtersOf(EMPTY_FORM));
  const [page, setPage] = useState<ActivityPage | null>(null);
  const [selected, setSelected] = useState<ActivityEntry | null>(null);
  const listing = useAction();
  const details = useAction();

  const loadStats = useCallback(() => activityCommands.stats(applied.since ?? null), [applied]);
  const stats = useLoaded(loadStats);
  const sources = useLoaded(activityCommands.sources);

  const generation = useRef(0);
  const loadFirst = useCallback(
    async (filters: ActivityFilters) => {
      const mine = ++generation.current;
      await listing.run(async () => {
        const first = await activityCommands.page(filters);
        if (mine === generation.current) setPage(first);
      });
    },
    [listing.run],
  );
  useEffect(() => void loadFirst(applied), [applied, loadFirst]);

  const appliedRef = useRef(applied);
  appliedRef.current = applied;
  useEffect(
    () =>
      listen('activity-log-event', (entry) => {
        if (!passes(entry, appliedRef.current)) return;
        setPage((current) => {
          if (!current || current.entries.some((shown) => shown.id === entry.id)) return current;
          return { ...current, entries: [entry, ...current.entries], totalEstimate: current.totalEstimate + 1 };
        });
      }),
    [],
  );

  const older = () =>
    listing.run(async () => {
      if (!page || page.entries.length === 0) return;
      const mine = generation.current;
      const next = await activityCommands.page(applied, cursorAfter(page.entries[page.entries.length - 1]));
      if (mine !== generation.current) return;
      setPage({ entries: [...page.entries, ...next.entries], hasMore: next.hasMore, totalEstimate: next.totalEstimate });
    });

  const open = (entry: ActivityEntry) =>
    details.run(async () => {
      setSelected(entry);
      const found = await activityCommands.entry(entry.id);
      if (found) setSelected(found);
    });

  const refreshAll = () => {
    void loadFirst(applied);
    void stats.reload();
    void sources.reload();
  };

  const sourceKinds = useMemo(
    () => [...new Set((sources.value ?? []).map((source) => source.source))].sort(),
    [sources.value],
  );
  const toggle = (list: string[], value: string, on: boolean) =>
    on ? [...list.filter((v) => v !== value), value] : list.filter((v) => v !== value);

  return (
    <div data-tab="activity">
      <fieldset class="panel" data-panel="activity-filters">
        <legend>Filters</legend>
        <div class="row" role="group" aria-label="Sources">
          <span class="muted">Sources</span>
          {sourceKinds.length === 0 && <span class="muted">none yet</span>}
          {sourceKinds.map((kind) => (
            <CheckField
              key={kind}
              id={`activity-source-${kind}`}
              label={kind}
              checked={form.sources.includes(kind)}
              onChange={(on) => setForm({ ...form, sources: toggle(form.sources, kind, on) })}
            />
          ))}
        </div>
        <div class="row" role="group" aria-label="Levels">
          <span class="muted">Levels</span>
          {LEVELS.map((level) => (
            <CheckField
              key={level}
              id={`activity-level-${level}`}
              label={level}
              checked={form.levels.includes(level)}
              onChange={(on) => setForm({ ...form, levels: toggle(form.levels, level, on) })}
            />
          ))}
        </div>
        <Field id="activity-categories" label="Categories" value={form.categories} placeholder="tool_error, message"
          onInput={(categories) => setForm({ ...form, categories })} />
        <Field id="activity-tools" label="Tools" value={form.tools} placeholder="fetch_page, run_shell"
          onInput={(tools) => setForm({ ...form, tools })} />
        <Field id="activity-min-cost" label="Least cost ($)" type="number" value={form.minCost}
          onInput={(minCost) => setForm({ ...form, minCost })} />
        <Field id="activity-search" label="Search" value={form.search}
          onInput={(search) => setForm({ ...form, search })} />
        <Field id="activity-since" label="From" type="datetime-local" value={form.since}
          onInput={(since) => setForm({ ...form, since })} />
        <Field id="activity-until" label="Until" type="datetime-local" value={form.until}
          onInput={(until) => setForm({ ...form, until })} />
        <div class="row">
          <button onClick={() => setApplied(filtersOf(form))}>Apply filters</button>
          <button
            onClick={() => {
              setForm(EMPTY_FORM);
              setApplied(filtersOf(EMPTY_FORM));
            }}
          >
            Reset
          </button>
          <button onClick={refreshAll}>Refresh</button>
        </div>
      </fieldset>

      <fieldset class="panel" data-panel="activity-list">
        <legend>Entries</legend>
        <ErrorText text={listing.error} />
        {page && (
          <p class="muted" data-activity-count>
            Showing {count(page.entries.length)} of {count(page.totalEstimate)}
          </p>
        )}
        {page && page.entries.length === 0 && <p class="muted">No activity matches.</p>}
        <ul class="activity-list">
          {page?.entries.map((entry) => (
            <li key={entry.id} class={`activity-entry level-${entry.level}`}>
              <button class="link" onClick={() => void open(entry)} data-entry={entry.id}>
                <span class="activity-ts">{readableDate(entry.ts)}</span> <span class="badge">{entry.level}</span>{' '}
                <span class="activity-source">{entry.sourceLabel || entry.source}</span>{' '}
                <span class="activity-summary">{entry.summary}</span>
                {entry.cost !== undefined && <span class="muted"> {dollars(entry.cost)}</span>}
              </button>
            </li>
          ))}
        </ul>
        {page?.hasMore && (
          <button onClick={() => void older()} disabled={listing.busy}>
            Load older
          </button>
        )}
      </fieldset>

      {selected && <EntryDetails entry={selected} error={details.error} onClose={() => setSelected(null)} />}

      <fieldset class="panel" data-panel="activity-stats">
        <legend>Statistics{applied.since ? ' since the chosen start' : ''}</legend>
        <ErrorText text={stats.error} />
        {stats.value && (
          <>
            <Totals
              name="activity"
              items={[
                ['Entries', count(stats.value.totalEntries)],
                ['Cost', dollars(stats.value.totalCost)],
              ]}
            />
            <CountTable caption="By source" header="Source" rows={stats.value.bySource} />
            <CountTable caption="By category" header="Category" rows={stats.value.byCategory} />
            <CountTable caption="By tool" header="Tool" rows={stats.value.byTool} />
          </>
        )}
      </fieldset>

      <fieldset class="panel" data-panel="activity-sources">
        <legend>Sources</legend>
        <ErrorText text={sources.error} />
        {sources.value && sources.value.length === 0 && <p class="muted">No sources yet.</p>}
        {sources.value && sources.value.length > 0 && (
          <table class="usage-table">
            <thead>
              <tr>
                <th scope="col">Label</th>
                <th scope="col">Kind</th>
                <th scope="col">Id</th>
                <th scope="col">Last activity</th>
              </tr>
            </thead>
            <tbody>
              {sources.value.map((source) => (
                <tr key={`${source.source}|${source.id}|${source.label}`}>
                  <th scope="row">{source.label || '—'}</th>
                  <td>{source.source}</td>
                  <td>{source.id || '—'}</td>
                  <td>{source.lastActivity}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </fieldset>

      <ClearAndExport filters={applied} onCleared={refreshAll} />
    </div>
  );
}

function EntryDetails({ entry, error, onClose }: { entry: ActivityEntry; error: string | null; onClose: () => void }) {
  const rows: [string, string][] = [
    ['Time', entry.ts],
    ['Source', `${entry.sourceLabel} (${entry.source})`],
    ['Source id', entry.sourceId || '—'],
    ['Level', entry.level],
    ['Category', entry.category || '—'],
    ['Summary', entry.summary],
  ];
  if (entry.tool !== undefined) rows.push(['Tool', entry.tool]);
  if (entry.model !== undefined) rows.push(['Model', entry.model]);
  if (entry.cost !== undefined) rows.push(['Cost', dollars(entry.cost)]);
  if (entry.route !== undefined) rows.push(['Route', entry.route]);
  return (
    <fieldset class="panel" data-panel="activity-entry">
      <legend>Entry</legend>
      <ErrorText text={error} />
      <dl class="entry-details">
        {rows.map(([name, value]) => (
          <div key={name}>
            <dt>{name}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      {entry.details !== undefined && <pre class="entry-text" data-details>{entry.details}</pre>}
      {entry.meta !== undefined && <pre class="entry-text" data-meta>{JSON.stringify(entry.meta, null, 2)}</pre>}
      <button onClick={onClose}>Close</button>
    </fieldset>
  );
}

function ClearAndExport({ filters, onCleared }: { filters: ActivityFilters; onCleared: () => void }) {
  const [before, setBefore] = useState('');
  const [format, setFormat] = useState<'csv' | 'jsonl'>('csv');
  const [cleared, setCleared] = useState<string | null>(null);
  const [exported, setExported] = useState<string | null>(null);
  const clearing = useAction();
  const exporting = useAction();

  const clear = () =>
    clearing.run(async () => {
      const utc = localToUtc(before);
      if (!utc) throw new Error('Choose the date and time to clear before.');
      const removed = await activityCommands.clear(utc);
      setCleared(`Removed ${count(removed)} ${removed === 1 ? 'entry' : 'entries'}.`);
      onCleared();
    });
  const exportNow = () =>
    exporting.run(async () => {
      setExported(null);
      setExported(await activityCommands.exportTo(filters, format));
    });

  return (
    <fieldset class="panel" data-panel="activity-maintenance">
      <legend>Clear and export</legend>
      <Field id="activity-clear-before" label="Clear before" type="datetime-local" value={before} onInput={setBefore} />
      <div class="row">
        <button onClick={() => void clear()} disabled={clearing.busy}>
          Clear older
        </button>
        {cleared && <span class="muted" data-cleared>{cleared}</span>}
      </div>
      <ErrorText text={clearing.error} />
      <div class="row">
        <div class="segmented" role="radiogroup" aria-label="Export format">
          {(['csv', 'jsonl'] as const).map((choice) => (
            <button
              key={choice}
              role="radio"
              aria-checked={format === choice}
              class={format === choice ? 'selected' : ''}
              onClick={() => setFormat(choice)}
            >
              {choice === 'csv' ? 'CSV' : 'JSON lines'}
            </button>
          ))}
        </div>
        <button onClick={() => void exportNow()} disabled={exporting.busy}>
          Export
        </button>
      </div>
      {exported && (
        <p class="muted" data-exported>
          Written to <code>{exported}</code>
        </p>
      )}
      <ErrorText text={exporting.error} />
    </fieldset>
  );
}
