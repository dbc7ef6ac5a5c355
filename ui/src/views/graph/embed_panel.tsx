import { useEffect, useState } from 'preact/hooks';

import { listen } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { count } from '../../controls/numbers';
import { useAction } from '../../controls/use_action';
import { EMBED_IDLE, type EmbedView, foldEmbed } from './embed_progress';
import { EMBED_PROGRESS, type EmbeddingFile, type EmbeddingStatus, exploreCommands } from './explore_commands';
import { counted } from '../../controls/plural';

const NO_BACKEND =
  'No embedding backend is running, so nothing was embedded. Start a local embedding server and set ' +
  'KESTRUNE_EMBEDDING_SERVER_URL to its address, or set KESTRUNE_EMBEDDING_PROGRAM and KESTRUNE_EMBEDDING_MODEL ' +
  'to a local embedding program and its model, then restart Kestrune.';

// Embedding a project's functions with a progress bar, its coverage and backend, and importing
// embeddings from the files offered.
export function EmbedPanel({ projects }: { projects: string[] }) {
  const [project, setProject] = useState('');
  const [view, setView] = useState<EmbedView>(EMBED_IDLE);
  const [status, setStatus] = useState<EmbeddingStatus | null>(null);
  const [files, setFiles] = useState<EmbeddingFile[] | null>(null);
  const [chosen, setChosen] = useState('');
  const [message, setMessage] = useState('');
  const work = useAction();
  const namespace = project || projects[0] || '';

  useEffect(() => listen(EMBED_PROGRESS, (event) => setView((v) => foldEmbed(v, event))), []);

  const refresh = () =>
    work.run(async () => {
      setStatus(await exploreCommands.embeddingStatus(namespace));
      setFiles(await exploreCommands.embeddingFiles());
    });

  const embed = () =>
    work.run(async () => {
      setView(EMBED_IDLE);
      setMessage('');
      // Without a backend every batch would fail and the run would still end "Complete".
      const before = await exploreCommands.embeddingStatus(namespace);
      setStatus(before);
      if (before.backend === 'unavailable') {
        setMessage(NO_BACKEND);
        return;
      }
      const result = await exploreCommands.embed(namespace);
      setMessage(`Embedded ${counted(Number(result.total_embedded ?? 0), 'function')} (${counted(Number(result.errors ?? 0), 'error')}).`);
      setStatus(await exploreCommands.embeddingStatus(namespace));
    });

  const importFile = () =>
    work.run(async () => {
      setView(EMBED_IDLE);
      const result = await exploreCommands.importEmbeddings(namespace, chosen || files?.[0]?.[1] || '');
      setMessage(
        typeof result.message === 'string'
          ? result.message
          : `Imported ${counted(Number(result.written ?? 0), 'embedding')} (${counted(Number(result.unmatched ?? 0), 'function')} unmatched).`,
      );
      setStatus(await exploreCommands.embeddingStatus(namespace));
    });

  return (
    <div class="card" data-graph-embed>
      <h2>Embeddings</h2>
      <div class="field-row">
        <label for="graph-embed-project">Project</label>
        <select id="graph-embed-project" value={namespace} onChange={(e) => setProject((e.target as HTMLSelectElement).value)}>
          {projects.map((p) => (
            <option key={p} value={p}>
              {p}
            </option>
          ))}
        </select>
        <button type="button" disabled={work.busy || !namespace} onClick={() => void refresh()}>
          Status
        </button>
        <button type="button" disabled={work.busy || !namespace} onClick={() => void embed()}>
          {work.busy ? 'Working…' : 'Embed functions'}
        </button>
      </div>
      {status && (
        <p data-graph-coverage>
          {count(status.coverage.embedded)} of {counted(status.coverage.total, 'function')} embedded ·{' '}
          {status.backend === 'unavailable' ? 'no embedding backend is running' : `backend: ${status.backend}`}
        </p>
      )}
      {view.phase !== 'idle' && (
        <div data-graph-embed-status>
          <progress value={view.done} max={Math.max(view.total, 1)} aria-label="Embedding progress" />
          <p data-graph-embed-phase>{view.text}</p>
        </div>
      )}
      {message && <p data-graph-embed-result>{message}</p>}
      {files !== null && (
        <div class="field-row">
          <label for="graph-embed-file">Import</label>
          {files.length === 0 ? (
            <span>No embedding files found.</span>
          ) : (
            <>
              <select id="graph-embed-file" value={chosen || files[0][1]} onChange={(e) => setChosen((e.target as HTMLSelectElement).value)}>
                {files.map(([name, path, size]) => (
                  <option key={path} value={path}>
                    {name} ({counted(size, 'byte')})
                  </option>
                ))}
              </select>
              <button type="button" disabled={work.busy || !namespace} onClick={() => void importFile()}>
                Import
              </button>
            </>
          )}
        </div>
      )}
      <ErrorText text={work.error} />
    </div>
  );
}
