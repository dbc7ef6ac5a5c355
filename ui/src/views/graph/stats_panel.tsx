import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { count } from '../../controls/numbers';
import { useAction } from '../../controls/use_action';
import { type Dashboard, type GraphStats, type ProjectCounts, type RankedRow, exploreCommands } from './explore_commands';
import { counted } from '../../controls/plural';

function Ranked(props: { title: string; rows: RankedRow[]; value: (row: RankedRow) => number; label: (row: RankedRow) => string }) {
  return (
    <div>
      <h4>{props.title}</h4>
      {props.rows.length === 0 ? (
        <p>None.</p>
      ) : (
        <ol>
          {props.rows.map((row, i) => (
            <li key={i}>
              {props.label(row)} <span class="muted">{count(props.value(row))}{row._project ? ` · ${row._project}` : ''}</span>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

// The counts table: one row per project, with the totals when every project was counted.
interface CountsTable {
  projects: ProjectCounts['projects'];
  totals: GraphStats | null;
}

// Counts, sizes, languages and ranked lists of one project's graph or of all of them.
export function StatsPanel({ projects }: { projects: string[] }) {
  const [scope, setScope] = useState<string>('');
  const [dashboard, setDashboard] = useState<Dashboard | null>(null);
  const [counts, setCounts] = useState<CountsTable | null>(null);
  const load = useAction();
  const namespace = scope === '*' ? null : scope || projects[0] || null;

  const show = () =>
    load.run(async () => {
      setDashboard(await exploreCommands.dashboard(namespace));
    });

  // The graph's own counts, read now: the chosen project's alone, or every project's with the totals.
  const countScope = () =>
    load.run(async () => {
      setCounts(null);
      if (namespace === null) {
        setCounts(await exploreCommands.statsAll());
      } else {
        const stats = await exploreCommands.stats(namespace);
        setCounts({ projects: [{ name: namespace, path: '', stats }], totals: null });
      }
    });

  const sizes = dashboard?.size_distribution;
  const coverage = dashboard?.embedding_coverage;
  return (
    <div class="card" data-graph-dashboard>
      <h2>Statistics</h2>
      <div class="field-row">
        <label for="graph-dashboard-scope">Scope</label>
        <select id="graph-dashboard-scope" value={scope || projects[0] || '*'} onChange={(e) => setScope((e.target as HTMLSelectElement).value)}>
          {projects.map((p) => (
            <option key={p} value={p}>
              {p}
            </option>
          ))}
          <option value="*">All projects</option>
        </select>
        <button type="button" disabled={load.busy} onClick={() => void show()}>
          {load.busy ? 'Counting…' : 'Show'}
        </button>
        <button type="button" disabled={load.busy} onClick={() => void countScope()}>
          Counts
        </button>
      </div>
      <ErrorText text={load.error} />
      {counts && (
        <table data-graph-counts>
          <thead>
            <tr>
              <th scope="col">Project</th>
              <th scope="col">Functions</th>
              <th scope="col">Files</th>
              <th scope="col">Call edges</th>
              <th scope="col">Containment edges</th>
            </tr>
          </thead>
          <tbody>
            {counts.projects.map((p) => (
              <tr key={p.name}>
                <th scope="row" title={p.path || undefined}>
                  {p.name}
                </th>
                {p.stats ? (
                  <>
                    <td>{count(p.stats.functions)}</td>
                    <td>{count(p.stats.files)}</td>
                    <td>{count(p.stats.call_edges)}</td>
                    <td>{count(p.stats.containment_edges)}</td>
                  </>
                ) : (
                  <td colSpan={4}>counts unreadable</td>
                )}
              </tr>
            ))}
            {counts.totals && (
              <tr>
                <th scope="row">All</th>
                <td>{count(counts.totals.functions)}</td>
                <td>{count(counts.totals.files)}</td>
                <td>{count(counts.totals.call_edges)}</td>
                <td>{count(counts.totals.containment_edges)}</td>
              </tr>
            )}
          </tbody>
        </table>
      )}
      {dashboard && (
        <div class="graph-dashboard">
          <p data-graph-stats>
            {counted(dashboard.stats.functions, 'function')} in {counted(dashboard.stats.files, 'file')},{' '}
            {counted(dashboard.stats.call_edges, 'call edge')}, {counted(dashboard.stats.containment_edges, 'containment edge')}
          </p>
          {coverage && (
            <p>
              Embedded: {count(coverage.embedded)} of {count(coverage.total)}
            </p>
          )}
          {sizes && (
            <p>
              Sizes: {count(sizes.small)} small, {count(sizes.medium)} medium, {count(sizes.large)} large, {count(sizes.huge)} huge
            </p>
          )}
          <p>Languages: {dashboard.languages.map((l) => `${l.language} ${count(l.count)}`).join(', ') || 'none'}</p>
          <Ranked title="Files with the most functions" rows={dashboard.top_files} value={(r) => r.fn_count ?? 0} label={(r) => r.file ?? '?'} />
          <Ranked title="Most called" rows={dashboard.most_called} value={(r) => r.caller_count ?? 0} label={(r) => `${r.name ?? '?'} (${r.file ?? '?'})`} />
          <Ranked title="Calls the most" rows={dashboard.highest_fanout} value={(r) => r.callee_count ?? 0} label={(r) => `${r.name ?? '?'} (${r.file ?? '?'})`} />
          {dashboard.projects && (
            <table>
              <thead>
                <tr>
                  <th scope="col">Project</th>
                  <th scope="col">Functions</th>
                  <th scope="col">Files</th>
                </tr>
              </thead>
              <tbody>
                {dashboard.projects.map((p) => (
                  <tr key={p.name}>
                    <th scope="row">{p.name}</th>
                    <td>{p.stats ? count(p.stats.functions) : '—'}</td>
                    <td>{p.stats ? count(p.stats.files) : '—'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      )}
    </div>
  );
}
