// The Gallery page: every saved image, video and recording as a grid, with opening, deleting,
// exporting one item to a path, sharing, importing a file, copying a file on disk and packing a
// selection into a ZIP archive.

import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import { errorText } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import type { RouteInfo } from '../../routes';
import { type GalleryItem, dataUrl, galleryCommands, mimeOfPath } from './commands';
import { MediaPreview } from './media_preview';
import { readableDate } from '../../controls/dates';
import { type PathNote, PathNoteText, PathText } from '../../controls/path_text';

function GalleryCard(props: {
  item: GalleryItem;
  selected: boolean;
  onSelect: (selected: boolean) => void;
  onChanged: () => void;
}) {
  const { item } = props;
  const [src, setSrc] = useState<string | null>(null);
  const [destination, setDestination] = useState('');
  const [note, setNote] = useState<PathNote | null>(null);
  const action = useAction();
  const open = () =>
    action.run(async () => setSrc(dataUrl(item.mediaType, item.format, await galleryCommands.load(item.id))));
  // Pictures show themselves once their card scrolls into view; videos and recordings, which
  // can be large, wait for Open.
  const card = useRef<HTMLLIElement>(null);
  useEffect(() => {
    if (item.mediaType !== 'image' || !card.current) return;
    if (typeof IntersectionObserver === 'undefined') {
      void open();
      return;
    }
    const watcher = new IntersectionObserver((entries) => {
      if (!entries.some((entry) => entry.isIntersecting)) return;
      watcher.disconnect();
      void open();
    });
    watcher.observe(card.current);
    return () => watcher.disconnect();
  }, [item.id]);
  const remove = () =>
    action.run(async () => {
      await galleryCommands.remove(item.id);
      props.onChanged();
    });
  const exportTo = () =>
    action.run(async () => {
      await galleryCommands.exportTo(item.id, destination);
      setNote({ text: 'Exported to', path: destination });
    });
  // Sharing is a mobile feature; on the desktop the native side says so, shown as a note.
  const share = () =>
    action.run(async () => {
      setNote({ text: await galleryCommands.share(item.id).then(() => 'Shared.', errorText) });
    });
  return (
    <li class="gallery-card" data-gallery-item={item.id} ref={card}>
      <label class="gallery-select">
        <input type="checkbox" checked={props.selected} onChange={(e) => props.onSelect((e.target as HTMLInputElement).checked)} />
        <span class="gallery-type">{item.mediaType}</span> <span class="gallery-format">{item.format}</span>
      </label>
      <p class="gallery-prompt" title={item.prompt}>{item.prompt}</p>
      <p class="hint">
        {item.provider} · {item.model} · {readableDate(item.timestamp)}
      </p>
      {src ? (
        <MediaPreview mediaType={item.mediaType} format={item.format} src={src} label={item.prompt} />
      ) : (
        <button type="button" data-open onClick={open} disabled={action.busy}>
          Open
        </button>
      )}
      <TextField id={`export-${item.id}`} label="Export to" value={destination} placeholder="~/Pictures/picture.png"
        onInput={setDestination} />
      <div class="actions">
        <button type="button" data-export onClick={exportTo} disabled={action.busy || !destination}>
          Export
        </button>
        <button type="button" data-share onClick={share} disabled={action.busy}>
          Share
        </button>
        <button type="button" data-delete onClick={remove} disabled={action.busy}>
          Delete
        </button>
      </div>
      {note && <p class="hint" data-export-note><PathNoteText note={note} /></p>}
      <ErrorText text={action.error} />
    </li>
  );
}

// A file on disk outside the gallery: copied to another path, or shared.
function FilePanel() {
  const [source, setSource] = useState('');
  const [destination, setDestination] = useState('');
  const [note, setNote] = useState<PathNote | null>(null);
  const action = useAction();
  const copy = () =>
    action.run(async () => {
      setNote(null);
      await galleryCommands.copyFile(source, destination);
      setNote({ text: 'Copied to', path: destination });
    });
  const share = () =>
    action.run(async () => {
      setNote({ text: await galleryCommands.shareFile(source, mimeOfPath(source)).then(() => 'Shared.', errorText) });
    });
  return (
    <fieldset class="panel" data-panel="gallery-file">
      <legend>A file on disk</legend>
      <TextField id="file-source" label="File" value={source} placeholder="~/Videos/clip.mp4" onInput={setSource} />
      <TextField id="file-destination" label="Copy to" value={destination} placeholder="~/Desktop/clip.mp4"
        onInput={setDestination} />
      <div class="actions">
        <button type="button" data-copy-file onClick={copy} disabled={action.busy || !source || !destination}>
          Copy
        </button>
        <button type="button" data-share-file onClick={share} disabled={action.busy || !source}>
          Share
        </button>
      </div>
      {note && <p class="hint" data-file-note><PathNoteText note={note} /></p>}
      <ErrorText text={action.error} />
    </fieldset>
  );
}

export function GalleryPanel() {
  const gallery = useLoaded(galleryCommands.list);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [filter, setFilter] = useState('all');
  const [source, setSource] = useState('');
  const [archive, setArchive] = useState<string | null>(null);
  const action = useAction();
  const { reload } = gallery;
  const changed = useCallback(() => void reload(), [reload]);
  const items = (gallery.value ?? []).filter((item) => filter === 'all' || item.mediaType === filter);
  const select = (id: string, on: boolean) =>
    setSelected((old) => {
      const next = new Set(old);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  const importFile = () =>
    action.run(async () => {
      await galleryCommands.importFile(source);
      setSource('');
      await reload();
    });
  const zip = () => action.run(async () => setArchive(await galleryCommands.zip([...selected])));
  const removeSelected = () =>
    action.run(async () => {
      await galleryCommands.removeMany([...selected]);
      setSelected(new Set());
      await reload();
    });
  return (
    <div class="gallery" data-gallery>
      <fieldset class="panel" data-panel="gallery-tools">
        <legend>Gallery</legend>
        <div class="field-row">
          <label for="gallery-filter">Show</label>
          <select id="gallery-filter" value={filter} onChange={(e) => setFilter((e.target as HTMLSelectElement).value)}>
            <option value="all">Everything</option>
            <option value="image">Images</option>
            <option value="video">Videos</option>
            <option value="audio">Audio</option>
          </select>
        </div>
        <TextField id="gallery-import" label="Import file" value={source} placeholder="~/Pictures/holiday.jpg"
          onInput={setSource} />
        <div class="actions">
          <button type="button" data-import onClick={importFile} disabled={action.busy || !source}>
            Import
          </button>
          <button type="button" data-zip onClick={zip} disabled={action.busy || !gallery.value?.length}>
            {selected.size ? `ZIP ${selected.size} selected` : 'ZIP everything'}
          </button>
          <button type="button" data-delete-selected onClick={removeSelected} disabled={action.busy || !selected.size}>
            Delete selected
          </button>
          <button type="button" onClick={changed}>
            Refresh
          </button>
        </div>
        {archive && (
          <p class="hint" data-zip-path>
            Archive written to <PathText path={archive} />
          </p>
        )}
        <ErrorText text={action.error ?? gallery.error} />
      </fieldset>
      <FilePanel />
      {gallery.value && !items.length && <p class="hint" data-gallery-empty>Nothing in the gallery yet.</p>}
      <ul class="gallery-grid">
        {items.map((item) => (
          <GalleryCard key={item.id} item={item} selected={selected.has(item.id)}
            onSelect={(on) => select(item.id, on)} onChanged={changed} />
        ))}
      </ul>
    </div>
  );
}

export function GalleryView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings gallery-view">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <GalleryPanel />
    </section>
  );
}
