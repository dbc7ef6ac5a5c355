// Document collections: the list with each collection's documents and a confirmed delete, a new
// collection, a picked file uploaded as text, and a search across the chosen collections.

import { useCallback, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import {
  type CollectionDocument, type CollectionSearchResult, collectionCommands, wholeNumber,
} from './commands';

export function CollectionsPanel() {
  const list = useLoaded(collectionCommands.list);
  const act = useAction();
  const [name, setName] = useState('');
  const [confirming, setConfirming] = useState<string | null>(null);
  const [opened, setOpened] = useState<{ id: string; documents: CollectionDocument[] } | null>(null);
  const [target, setTarget] = useState('');
  const [file, setFile] = useState<File | null>(null);
  const [uploaded, setUploaded] = useState<string | null>(null);
  const [chosen, setChosen] = useState<string[]>([]);
  const [query, setQuery] = useState('');
  const [maxResults, setMaxResults] = useState('');
  const [hits, setHits] = useState<CollectionSearchResult[] | null>(null);

  const collections = list.value ?? [];
  const uploadTarget = target !== '' ? target : (collections[0]?.id ?? '');

  const create = () => act.run(async () => {
    await collectionCommands.create(name.trim());
    setName('');
    await list.reload();
  });
  const remove = (id: string) => act.run(async () => {
    await collectionCommands.remove(id);
    setConfirming(null);
    if (opened?.id === id) setOpened(null);
    setChosen((ids) => ids.filter((c) => c !== id));
    await list.reload();
  });
  const showDocuments = (id: string) => act.run(async () => {
    setOpened({ id, documents: await collectionCommands.documents(id) });
  });
  const upload = () => act.run(async () => {
    if (!file) return;
    const result = await collectionCommands.upload(uploadTarget, file.name, await file.text());
    setUploaded(`Uploaded ${result.filename} as ${result.fileId}${result.bytes === null ? '' : ` (${result.bytes} bytes)`}`);
    if (opened?.id === uploadTarget) setOpened({ id: uploadTarget, documents: await collectionCommands.documents(uploadTarget) });
  });
  const search = () => act.run(async () => {
    setHits(await collectionCommands.search(chosen, query, wholeNumber(maxResults)));
  });
  const toggle = useCallback((id: string, on: boolean) => {
    setChosen((ids) => (on ? [...ids.filter((c) => c !== id), id] : ids.filter((c) => c !== id)));
  }, []);

  return (
    <>
      <fieldset class="panel" data-panel="collections">
        <legend>Collections</legend>
        <div class="row">
          <input id="collection-name" placeholder="New collection name" value={name}
            onInput={(e) => setName((e.target as HTMLInputElement).value)} />
          <button onClick={create} disabled={act.busy || name.trim() === ''}>Create collection</button>
          <button onClick={() => act.run(list.reload)} disabled={act.busy}>Refresh</button>
        </div>
        <ErrorText text={act.error ?? list.error} />
        {list.value && collections.length === 0 && <p class="muted">No collections yet.</p>}
        {collections.length > 0 && (
          <table class="list">
            <thead><tr><th>Name</th><th>Id</th><th>Documents</th><th>Created</th><th /></tr></thead>
            <tbody>
              {collections.map((c) => (
                <tr key={c.id} data-collection={c.id}>
                  <td class="collection-name">{c.name}</td>
                  <td class="muted">{c.id}</td>
                  <td>{c.documentCount ?? '?'}</td>
                  <td>{c.createdAt ?? ''}</td>
                  <td class="row">
                    <button onClick={() => showDocuments(c.id)} disabled={act.busy}>Documents</button>
                    {confirming === c.id ? (
                      <span class="confirm">
                        Delete this collection?{' '}
                        <button onClick={() => remove(c.id)} disabled={act.busy}>Delete</button>
                        <button onClick={() => setConfirming(null)}>Keep</button>
                      </span>
                    ) : (
                      <button onClick={() => setConfirming(c.id)} disabled={act.busy}>Delete</button>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </fieldset>
      {opened && (
        <fieldset class="panel" data-panel="collection-documents">
          <legend>Documents of {opened.id}</legend>
          {opened.documents.length === 0 ? <p class="muted">No documents.</p> : (
            <table class="list">
              <thead><tr><th>Name</th><th>Size</th><th>Type</th><th>Status</th><th>Indexed</th></tr></thead>
              <tbody>
                {opened.documents.map((d) => (
                  <tr key={d.fileId} data-document={d.fileId}>
                    <td>{d.name}</td>
                    <td>{d.sizeBytes ?? ''}</td>
                    <td>{d.contentType ?? ''}</td>
                    <td>{d.processingStatus} · {d.documentStatus}</td>
                    <td>{d.indexed ? 'yes' : 'no'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </fieldset>
      )}
      <fieldset class="panel" data-panel="collection-upload">
        <legend>Upload a document</legend>
        <div class="row">
          <select id="upload-collection" value={uploadTarget} onChange={(e) => setTarget((e.target as HTMLSelectElement).value)}>
            {collections.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
          </select>
          <input id="upload-file" type="file" onChange={(e) => setFile((e.target as HTMLInputElement).files?.[0] ?? null)} />
          <button onClick={upload} disabled={act.busy || !file || uploadTarget === ''}>Upload</button>
        </div>
        {uploaded && <p class="muted" data-uploaded>{uploaded}</p>}
      </fieldset>
      <fieldset class="panel" data-panel="collection-search">
        <legend>Search</legend>
        <div class="row">
          {collections.map((c) => (
            <label key={c.id}>
              <input type="checkbox" id={`search-${c.id}`} checked={chosen.includes(c.id)}
                onChange={(e) => toggle(c.id, (e.target as HTMLInputElement).checked)} />
              {c.name}
            </label>
          ))}
        </div>
        <div class="row">
          <input id="collection-query" placeholder="Query" value={query}
            onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
          <input id="collection-max" placeholder="Results (5)" value={maxResults}
            onInput={(e) => setMaxResults((e.target as HTMLInputElement).value)} />
          <button onClick={search} disabled={act.busy || query.trim() === '' || chosen.length === 0}>Search</button>
        </div>
        {hits && hits.length === 0 && <p class="muted">No hits.</p>}
        {hits && hits.map((hit, i) => (
          <div key={i} class="hit" data-hit={i}>
            <p class="muted">
              {hit.collectionId ?? ''}{hit.fileId ? ` · ${hit.fileId}` : ''}
              {hit.score === null ? '' : ` · score ${hit.score.toFixed(3)}`}
            </p>
            <p class="hit-content">{hit.content}</p>
          </div>
        ))}
      </fieldset>
    </>
  );
}
