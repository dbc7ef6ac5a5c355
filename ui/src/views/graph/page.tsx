import { useEffect, useState } from 'preact/hooks';

import { listen } from '../../bridge';
import { CheckField } from '../../controls/check_field';
import { ErrorText } from '../../controls/error_text';
import { readableDate } from '../../controls/dates';
import { count } from '../../controls/numbers';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import type { RouteInfo } from '../../routes';
import { type GraphProject, INGEST_PROGRESS, STDLIB_CANDIDATES, graphCommands } from './commands';
import { IDLE, type IngestView, fold } from './progress';
import { ScannersPanel } from './scanners_panel';
import { EmbedPanel } from './embed_panel';
import { ExplorePanel } from './explore_panel';
import { StatsPanel } from './stats_panel';
import { counted } from '../../controls/plural';
import { PathText } from '../../controls/path_text';

// Ingest a folder into a project's code graph with live progress; the projects with their counts.
export function CodeGraphView({ info }: { info: RouteInfo }) {
  const projects = useLoaded(graphCommands.projects);
  const [name, setName] = useState('');
  const [folder, setFolder] = useState('');
  const [storeCode, setStoreCode] = useState(true);
  const [view, setView] = useState<IngestView>(IDLE);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [stdlib, setStdlib] = useState('Go');
  const [stdlibNote, setStdlibNote] = useState('');
  const ingest = useAction();
  const manage = useAction();

  useEffect(() => listen(INGEST_PROGRESS, (event) => setView((v) => fold(v, event))), []);

  const choose = () =>
    ingest.run(async () => {
      const picked = await graphCommands.chooseFolder();
      if (typeof picked === 'string') {
        setFolder(picked);
        if (!name) setName(picked.split('/').filter(Boolean).pop() ?? '');
      }
    });

  // Fills the folder with the chosen language's standard library when this machine has one.
  const findStdlib = () =>
    ingest.run(async () => {
      setStdlibNote('');
      const found = await graphCommands.detectStdlib(STDLIB_CANDIDATES[stdlib] ?? []);
      if (found === null) {
        setStdlibNote(`No ${stdlib} standard library found on this machine.`);
        return;
      }
      setFolder(found);
      if (!name) setName(`${stdlib.toLowerCase()}-stdlib`);
    });

  const start = () =>
    ingest.run(async () => {
      setView(IDLE);
      const done = await graphCommands.ingest(name.trim(), folder.trim(), storeCode);
      setView((v) => fold(v, done));
      await projects.reload();
    });

  const clear = (project: string) =>
    manage.run(async () => {
      await graphCommands.clear(project);
      setConfirming(null);
      await projects.reload();
    });

  return (
    <section class="view settings code-graph">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>

      <form
        class="card"
        data-graph-ingest
        onSubmit={(event) => {
          event.preventDefault();
          void start();
        }}
      >
        <h2>Ingest a folder</h2>
        <TextField id="graph-project" label="Project" value={name} placeholder="my-project" onInput={setName} />
        <div class="field-row">
          <label for="graph-folder">Folder</label>
          <input
            id="graph-folder"
            type="text"
            spellcheck={false}
            autocomplete="off"
            placeholder="/path/to/source"
            value={folder}
            onInput={(event) => setFolder((event.target as HTMLInputElement).value)}
          />
          <button type="button" onClick={() => void choose()} disabled={ingest.busy}>
            Choose…
          </button>
        </div>
        <div class="field-row">
          <label for="graph-stdlib">Standard library</label>
          <select id="graph-stdlib" value={stdlib} onChange={(event) => setStdlib((event.target as HTMLSelectElement).value)}>
            {Object.keys(STDLIB_CANDIDATES).map((language) => (
              <option key={language} value={language}>
                {language}
              </option>
            ))}
          </select>
          <button type="button" onClick={() => void findStdlib()} disabled={ingest.busy}>
            Find
          </button>
        </div>
        {stdlibNote && <p class="muted" data-graph-stdlib-note>{stdlibNote}</p>}
        <CheckField id="graph-store-code" label="Store source code" checked={storeCode} onChange={setStoreCode} />
        <button type="submit" disabled={ingest.busy || !name.trim() || !folder.trim()}>
          {ingest.busy ? 'Ingesting…' : 'Ingest'}
        </button>
        <ErrorText text={ingest.error} />
        <IngestStatus view={view} />
      </form>

      <div class="card" data-graph-projects>
        <h2>Projects</h2>
        <ErrorText text={projects.error ?? manage.error} />
        <ProjectTable
          projects={projects.value}
          confirming={confirming}
          busy={manage.busy}
          onAsk={setConfirming}
          onClear={(project) => void clear(project)}
        />
      </div>

      <ExplorePanel projects={(projects.value ?? []).map((p) => p.name)} />
      <StatsPanel projects={(projects.value ?? []).map((p) => p.name)} />
      <EmbedPanel projects={(projects.value ?? []).map((p) => p.name)} />

      <ScannersPanel />
    </section>
  );
}

function IngestStatus({ view }: { view: IngestView }) {
  if (view.phase === 'idle') return null;
  const done = view.completed;
  return (
    <div class="ingest-status" data-graph-status>
      <progress value={view.current} max={Math.max(view.total, 1)} aria-label="Ingest progress" />
      <p data-graph-phase>
        {view.phase === 'parsing' && (
          <>
            {`Parsing ${count(view.current)} of ${count(view.total)}`}
            {view.lastPath && (
              <>
                : <PathText path={view.lastPath} />
              </>
            )}
          </>
        )}
        {view.phase === 'writing' &&
          view.writing &&
          `Writing ${counted(view.writing.files, 'file')}, ${counted(view.writing.functions, 'symbol')}, ${counted(view.writing.calls, 'call')}…`}
        {done &&
          `Ingested ${counted(done.files, 'file')}: ${counted(done.functions, 'symbol')}, ${counted(done.call_edges, 'call edge')}, ` +
            `${counted(done.containment_edges, 'containment edge')} in ${count(done.duration_ms)} ms.`}
      </p>
      {view.failures.length > 0 && (
        <details open data-graph-failures>
          <summary>
            {view.failures.length === 1 ? '1 file failed' : `${counted(view.failures.length, 'file')} failed`}
          </summary>
          <ul>
            {view.failures.map((failure, i) => (
              <li key={i}>{failure}</li>
            ))}
          </ul>
        </details>
      )}
    </div>
  );
}

function ProjectTable(props: {
  projects: GraphProject[] | null;
  confirming: string | null;
  busy: boolean;
  onAsk: (name: string | null) => void;
  onClear: (name: string) => void;
}) {
  if (props.projects === null) return <p>Loading…</p>;
  if (props.projects.length === 0) return <p>No project has been ingested yet.</p>;
  return (
    <table>
      <thead>
        <tr>
          <th scope="col">Project</th>
          <th scope="col">Folder</th>
          <th scope="col">Files</th>
          <th scope="col">Symbols</th>
          <th scope="col">Call edges</th>
          <th scope="col">Last ingest</th>
          <th scope="col" />
        </tr>
      </thead>
      <tbody>
        {props.projects.map((p) => (
          <tr key={p.name} data-project={p.name}>
            <th scope="row">{p.name}</th>
            <td>{p.path}</td>
            <td>{count(p.stats?.files ?? 0)}</td>
            <td>{count(p.stats?.functions ?? 0)}</td>
            <td>{count(p.stats?.call_edges ?? 0)}</td>
            <td>{readableDate(p.last_ingested)}</td>
            <td>
              {props.confirming === p.name ? (
                <>
                  <button type="button" disabled={props.busy} onClick={() => props.onClear(p.name)}>
                    Clear graph
                  </button>
                  <button type="button" onClick={() => props.onAsk(null)}>
                    Keep
                  </button>
                </>
              ) : (
                <button type="button" onClick={() => props.onAsk(p.name)}>
                  Clear…
                </button>
              )}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
