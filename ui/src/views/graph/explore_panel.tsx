import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { type Expansion, type FileView, type FunctionContext, type FunctionRow, type SearchMode, exploreCommands } from './explore_commands';
import { counted } from '../../controls/plural';

const where = (row: FunctionRow) => `${row.file}:${row.line_start ?? 0}-${row.line_end ?? 0}`;

function measure(row: FunctionRow): string {
  if (typeof row.distance === 'number') return `distance ${row.distance.toFixed(3)}`;
  if (typeof row.score === 'number') return `score ${row.score.toFixed(3)}`;
  if (typeof row.relevance === 'number') return `relevance ${row.relevance.toFixed(2)}`;
  return '';
}

function FunctionList(props: { rows: FunctionRow[]; onOpen: (row: FunctionRow) => void; empty: string }) {
  if (props.rows.length === 0) return <p>{props.empty}</p>;
  return (
    <ul class="graph-functions">
      {props.rows.map((row) => (
        <li key={`${row._project ?? ''}${row.id}`} data-function={row.name}>
          <button type="button" class="link" onClick={() => props.onOpen(row)}>
            {row.name}
          </button>{' '}
          <span class="muted">
            {where(row)}
            {row._project ? ` · ${row._project}` : ''}
            {measure(row) ? ` · ${measure(row)}` : ''}
          </span>
        </li>
      ))}
    </ul>
  );
}

// Search one project's graph by name or meaning, or every project by name; a function's callers,
// callees by level and code; a file's functions.
export function ExplorePanel({ projects }: { projects: string[] }) {
  const [project, setProject] = useState('');
  const [query, setQuery] = useState('');
  const [mode, setMode] = useState<SearchMode>('name');
  const [results, setResults] = useState<FunctionRow[] | null>(null);
  const [context, setContext] = useState<FunctionContext | null>(null);
  const [callers, setCallers] = useState<FunctionRow[] | null>(null);
  const [similar, setSimilar] = useState<FunctionRow[] | null>(null);
  const [file, setFile] = useState<FileView | null>(null);
  const [expansion, setExpansion] = useState<Expansion | null>(null);
  const [depth, setDepth] = useState(3);
  const search = useAction();
  const detail = useAction();
  const namespace = project || projects[0] || '';

  const run = () =>
    search.run(async () => {
      setResults(await exploreCommands.search(namespace, query.trim(), mode));
    });

  const open = (row: FunctionRow) =>
    detail.run(async () => {
      const ns = row._project ?? namespace;
      if (row._project) setProject(row._project);
      setCallers(null);
      setSimilar(null);
      setFile(null);
      setExpansion(null);
      setContext(await exploreCommands.context(ns, row.id));
    });

  const fn = context?.function ?? null;

  return (
    <div class="card" data-graph-explore>
      <h2>Search the graph</h2>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void run();
        }}
      >
        <div class="field-row">
          <label for="graph-search-project">Project</label>
          <select id="graph-search-project" value={namespace} onChange={(e) => setProject((e.target as HTMLSelectElement).value)}>
            {projects.map((p) => (
              <option key={p} value={p}>
                {p}
              </option>
            ))}
          </select>
          <select id="graph-search-mode" value={mode} onChange={(e) => setMode((e.target as HTMLSelectElement).value as SearchMode)}>
            <option value="name">By name</option>
            <option value="meaning">By meaning</option>
            <option value="all">All projects</option>
          </select>
        </div>
        <div class="field-row">
          <label for="graph-search-query">Search for</label>
          <input
            id="graph-search-query"
            type="search"
            placeholder="Function name or a description"
            value={query}
            onInput={(e) => setQuery((e.target as HTMLInputElement).value)}
          />
          <button type="submit" disabled={search.busy || !query.trim() || (mode !== 'all' && !namespace)}>
            {search.busy ? 'Searching…' : 'Search'}
          </button>
        </div>
      </form>
      <ErrorText text={search.error} />
      {results !== null && <FunctionList rows={results} onOpen={(row) => void open(row)} empty="No functions found." />}

      <ErrorText text={detail.error} />
      {context && !fn && <p>That function is no longer in the graph.</p>}
      {fn && (
        <section class="graph-function" data-graph-function>
          <h3>
            {fn.name} <span class="muted">{where(fn)}</span>
          </h3>
          {fn.tags && fn.tags.length > 0 && <p class="muted">{fn.tags.join(', ')}</p>}
          <div class="field-row">
            <button type="button" onClick={() => void detail.run(async () => setCallers(await exploreCommands.callers(namespace, fn.id)))}>
              Callers
            </button>
            <button type="button" onClick={() => void detail.run(async () => setSimilar(await exploreCommands.similar(namespace, fn.id)))}>
              Similar
            </button>
            <button type="button" onClick={() => void detail.run(async () => setFile(await exploreCommands.file(namespace, fn.file)))}>
              File
            </button>
          </div>
          {callers !== null && (
            <div data-graph-callers>
              <h4>Callers</h4>
              <FunctionList rows={callers} onOpen={(row) => void open(row)} empty="Nothing calls this function." />
            </div>
          )}
          {similar !== null && (
            <div data-graph-similar>
              <h4>Similar functions</h4>
              <FunctionList rows={similar} onOpen={(row) => void open(row)} empty="No similar functions." />
            </div>
          )}
          <div data-graph-callees>
            <h4>Calls</h4>
            <div class="field-row">
              <label for="graph-expand-depth">Levels</label>
              <select id="graph-expand-depth" value={String(depth)} onChange={(e) => setDepth(Number((e.target as HTMLSelectElement).value))}>
                {[1, 2, 3, 4, 5].map((d) => (
                  <option key={d} value={String(d)}>
                    {d}
                  </option>
                ))}
              </select>
              <button type="button" onClick={() => void detail.run(async () => setExpansion(await exploreCommands.expand(namespace, fn.id, depth)))}>
                Expand
              </button>
            </div>
            {(expansion?.hops ?? context?.calls ?? []).map((level) => (
              <div key={level.depth}>
                <h5>Level {level.depth}</h5>
                <FunctionList rows={level.functions} onOpen={(row) => void open(row)} empty="None." />
              </div>
            ))}
          </div>
          {typeof fn.code === 'string' && (
            <pre class="graph-code" data-graph-code>
              {fn.code}
            </pre>
          )}
          {file && (
            <div data-graph-file>
              <h4>
                {file.file?.path ?? fn.file} {file.file?.line_count ? `(${counted(file.file.line_count, 'line')})` : ''}
              </h4>
              <FunctionList rows={file.functions} onOpen={(row) => void open(row)} empty="No functions in this file." />
            </div>
          )}
        </section>
      )}
    </div>
  );
}
