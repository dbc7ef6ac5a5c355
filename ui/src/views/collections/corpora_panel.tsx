// Retrieval corpora: the list with each corpus's files and a confirmed delete (forced when the
// corpus still holds files), a new corpus, a picked file uploaded as text, retrieval, and a bulk
// upload of files chosen in the window's dialog with its progress as the service reports it, sent
// to the ingestion service whose address is set here.

import { useEffect, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import {
  type BulkProgress, type RagContext, type RagFile, commonFolder, corpusCommands, wholeNumber,
} from './commands';
import { counted } from '../../controls/plural';

function progressLine(p: BulkProgress): string {
  const parts = [p.type];
  if (p.file !== null) parts.push(p.file);
  if (p.index !== null) parts.push(p.total !== null ? `${p.index}/${p.total}` : `#${p.index}`);
  else if (p.total !== null) parts.push(`${counted(p.total, 'file')}`);
  if (p.uploaded !== null) parts.push(`${p.uploaded} uploaded`);
  if (p.errors !== null) parts.push(`${counted(p.errors, 'error')}`);
  if (p.skipped !== null) parts.push(`${p.skipped} skipped`);
  if (p.rate !== null) parts.push(`${p.rate.toFixed(1)}/s`);
  if (p.message !== null) parts.push(p.message);
  return parts.join(' · ');
}

// Wrapped so that "not loaded yet" and "no address set" differ.
const loadIngestAddress = async () => ({ address: await corpusCommands.ingestAddress() });

export function CorporaPanel() {
  const list = useLoaded(corpusCommands.list);
  const act = useAction();
  const bulk = useAction();
  const [displayName, setDisplayName] = useState('');
  const [description, setDescription] = useState('');
  const [confirming, setConfirming] = useState<string | null>(null);
  const [force, setForce] = useState(false);
  const [opened, setOpened] = useState<{ id: string; files: RagFile[] } | null>(null);
  const [target, setTarget] = useState('');
  const [file, setFile] = useState<File | null>(null);
  const [chunkSize, setChunkSize] = useState('');
  const [chunkOverlap, setChunkOverlap] = useState('');
  const [uploaded, setUploaded] = useState<string | null>(null);
  const [query, setQuery] = useState('');
  const [topK, setTopK] = useState('');
  const [contexts, setContexts] = useState<RagContext[] | null>(null);
  const [picked, setPicked] = useState<string[]>([]);
  const [progress, setProgress] = useState<BulkProgress[]>([]);
  const [bulkDone, setBulkDone] = useState(false);
  const ingest = useLoaded(loadIngestAddress);
  const [ingestDraft, setIngestDraft] = useState<string | null>(null);

  useEffect(() => corpusCommands.onBulkProgress((p) => setProgress((seen) => [...seen, p])), []);

  const corpora = list.value ?? [];
  const corpusId = target !== '' ? target : (corpora[0]?.id ?? '');
  const baseDir = commonFolder(picked);

  const create = () => act.run(async () => {
    await corpusCommands.create(displayName.trim(), description);
    setDisplayName('');
    setDescription('');
    await list.reload();
  });
  const remove = (id: string) => act.run(async () => {
    await corpusCommands.remove(id, force);
    setConfirming(null);
    setForce(false);
    if (opened?.id === id) setOpened(null);
    await list.reload();
  });
  const showFiles = (id: string) => act.run(async () => {
    setOpened({ id, files: await corpusCommands.files(id) });
  });
  const removeFile = (id: string, fileId: string) => act.run(async () => {
    await corpusCommands.removeFile(id, fileId);
    setOpened({ id, files: await corpusCommands.files(id) });
  });
  const upload = () => act.run(async () => {
    if (!file) return;
    const stored = await corpusCommands.upload(corpusId, file.name, await file.text(), wholeNumber(chunkSize),
      wholeNumber(chunkOverlap));
    setUploaded(`Uploaded ${stored.displayName ?? file.name} as ${stored.id}`);
    if (opened?.id === corpusId) setOpened({ id: corpusId, files: await corpusCommands.files(corpusId) });
  });
  const retrieve = () => act.run(async () => {
    setContexts(await corpusCommands.retrieve(corpusId, query, wholeNumber(topK)));
  });
  const choose = () => bulk.run(async () => {
    const chosen = await corpusCommands.chooseFiles();
    if (chosen === null) return;
    setPicked(Array.isArray(chosen) ? chosen : [chosen]);
    setBulkDone(false);
  });
  const startBulk = () => bulk.run(async () => {
    setProgress([]);
    setBulkDone(false);
    await corpusCommands.bulkUpload(corpusId, picked, baseDir, wholeNumber(chunkSize), wholeNumber(chunkOverlap));
    setBulkDone(true);
    await list.reload();
  });

  const saveIngest = () => bulk.run(async () => {
    await corpusCommands.setIngestAddress(ingestDraft ?? '');
    setIngestDraft(null);
    await ingest.reload();
  });

  return (
    <>
      <fieldset class="panel" data-panel="corpora">
        <legend>Retrieval corpora</legend>
        <div class="row">
          <input id="corpus-name" placeholder="Display name" value={displayName}
            onInput={(e) => setDisplayName((e.target as HTMLInputElement).value)} />
          <input id="corpus-description" placeholder="Description" value={description}
            onInput={(e) => setDescription((e.target as HTMLInputElement).value)} />
          <button onClick={create} disabled={act.busy || displayName.trim() === ''}>Create corpus</button>
          <button onClick={() => act.run(list.reload)} disabled={act.busy}>Refresh</button>
        </div>
        <ErrorText text={act.error ?? list.error} />
        {list.value && corpora.length === 0 && <p class="muted">No corpora yet.</p>}
        {corpora.length > 0 && (
          <table class="list">
            <thead><tr><th>Name</th><th>Id</th><th>Files</th><th>Created</th><th /></tr></thead>
            <tbody>
              {corpora.map((c) => (
                <tr key={c.id} data-corpus={c.id}>
                  <td>{c.displayName}</td>
                  <td class="muted">{c.id}</td>
                  <td>{c.ragFilesCount ?? 0}</td>
                  <td>{c.createTime ?? 'unknown'}</td>
                  <td class="row">
                    <button onClick={() => showFiles(c.id)} disabled={act.busy}>Files</button>
                    {confirming === c.id ? (
                      <span class="confirm">
                        Delete this corpus?{' '}
                        <label>
                          <input type="checkbox" id="corpus-force" checked={force}
                            onChange={(e) => setForce((e.target as HTMLInputElement).checked)} />
                          with its files
                        </label>
                        <button onClick={() => remove(c.id)} disabled={act.busy}>Delete</button>
                        <button onClick={() => setConfirming(null)}>Keep</button>
                      </span>
                    ) : (
                      <button onClick={() => { setConfirming(c.id); setForce(false); }} disabled={act.busy}>Delete</button>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </fieldset>
      {opened && (
        <fieldset class="panel" data-panel="corpus-files">
          <legend>Files of {opened.id}</legend>
          {opened.files.length === 0 ? <p class="muted">No files.</p> : (
            <table class="list">
              <thead><tr><th>Name</th><th>Id</th><th>Size</th><th /></tr></thead>
              <tbody>
                {opened.files.map((f) => (
                  <tr key={f.id} data-rag-file={f.id}>
                    <td>{f.displayName ?? f.name}</td>
                    <td class="muted">{f.id}</td>
                    <td>{f.sizeBytes ?? ''}</td>
                    <td><button onClick={() => removeFile(opened.id, f.id)} disabled={act.busy}>Delete</button></td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </fieldset>
      )}
      <fieldset class="panel" data-panel="corpus-upload">
        <legend>Upload into a corpus</legend>
        <div class="row">
          <select id="corpus-target" value={corpusId} onChange={(e) => setTarget((e.target as HTMLSelectElement).value)}>
            {corpora.map((c) => <option key={c.id} value={c.id}>{c.displayName || c.id}</option>)}
          </select>
          <input id="corpus-chunk-size" placeholder="Chunk size (512)" value={chunkSize}
            onInput={(e) => setChunkSize((e.target as HTMLInputElement).value)} />
          <input id="corpus-chunk-overlap" placeholder="Overlap (100)" value={chunkOverlap}
            onInput={(e) => setChunkOverlap((e.target as HTMLInputElement).value)} />
        </div>
        <div class="row">
          <input id="corpus-file" type="file" onChange={(e) => setFile((e.target as HTMLInputElement).files?.[0] ?? null)} />
          <button onClick={upload} disabled={act.busy || !file || corpusId === ''}>Upload file</button>
        </div>
        {uploaded && <p class="muted" data-corpus-uploaded>{uploaded}</p>}
        <div class="row">
          <input id="corpus-ingest-address" placeholder="Ingestion service address (https://…)"
            value={ingestDraft ?? ingest.value?.address ?? ''}
            onInput={(e) => setIngestDraft((e.target as HTMLInputElement).value)} />
          <button onClick={saveIngest} disabled={bulk.busy || ingestDraft === null}>Save address</button>
        </div>
        {ingest.value && ingest.value.address === null && (
          <p class="muted" data-ingest-missing>Bulk upload needs the address of your ingestion service.</p>
        )}
        <ErrorText text={ingest.error} />
        <div class="row">
          <button onClick={choose} disabled={bulk.busy}>Choose files…</button>
          <button onClick={startBulk} disabled={bulk.busy || picked.length === 0 || corpusId === ''}>Bulk upload</button>
        </div>
        {picked.length > 0 && (
          <p class="muted" data-bulk-picked>{counted(picked.length, 'file')} under {baseDir}</p>
        )}
        <ErrorText text={bulk.error} />
        {progress.length > 0 && (
          <ol class="bulk-progress" data-bulk-progress>
            {progress.map((p, i) => <li key={i}>{progressLine(p)}</li>)}
          </ol>
        )}
        {bulkDone && <p class="muted" data-bulk-done>Bulk upload finished.</p>}
      </fieldset>
      <fieldset class="panel" data-panel="corpus-retrieve">
        <legend>Retrieve</legend>
        <div class="row">
          <input id="corpus-query" placeholder="Query" value={query} onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
          <input id="corpus-top-k" placeholder="Top k (10)" value={topK} onInput={(e) => setTopK((e.target as HTMLInputElement).value)} />
          <button onClick={retrieve} disabled={act.busy || query.trim() === '' || corpusId === ''}>Retrieve</button>
        </div>
        {contexts && contexts.length === 0 && <p class="muted">Nothing retrieved.</p>}
        {contexts && contexts.map((c, i) => (
          <div key={i} class="hit" data-context={i}>
            <p class="muted">{c.sourceName ?? c.sourceUri ?? 'unknown'}{c.score === null ? '' : ` · score ${c.score.toFixed(3)}`}</p>
            <p class="hit-content">{c.text}</p>
          </div>
        ))}
      </fieldset>
    </>
  );
}
