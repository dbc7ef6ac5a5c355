// The notes page: whether Joplin's Web Clipper service answers with the stored token, its
// notebooks, a search of the notes, and a form that saves a new note.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { type JoplinNotebook, type JoplinSearchReply, notesCommands } from './commands';
import { counted } from '../../controls/plural';

export function NotesPanel() {
  const [notebooks, setNotebooks] = useState<JoplinNotebook[] | null>(null);
  return (
    <>
      <Status onNotebooks={setNotebooks} />
      <Notebooks notebooks={notebooks} onNotebooks={setNotebooks} />
      <Search />
      <Save notebooks={notebooks ?? []} />
    </>
  );
}

function Status({ onNotebooks }: { onNotebooks: (notebooks: JoplinNotebook[]) => void }) {
  const [found, setFound] = useState(false);
  const { busy, error, run } = useAction();
  const ping = () =>
    run(async () => {
      setFound(false);
      await notesCommands.ping();
      setFound(true);
      onNotebooks(await notesCommands.notebooks());
    });
  return (
    <div class="card" data-notes-status>
      <h3>Joplin</h3>
      <p>The token is kept in Settings, API keys; the Web Clipper service must be enabled in Joplin.</p>
      <button onClick={ping} disabled={busy}>
        Connect
      </button>
      {found ? <p data-notes-found>Joplin answers.</p> : null}
      <ErrorText text={error} />
    </div>
  );
}

function Notebooks(props: { notebooks: JoplinNotebook[] | null; onNotebooks: (notebooks: JoplinNotebook[]) => void }) {
  const { busy, error, run } = useAction();
  const load = () => run(async () => props.onNotebooks(await notesCommands.notebooks()));
  const titles = new Map((props.notebooks ?? []).map((n) => [n.id, n.title]));
  return (
    <div class="card" data-notes-notebooks>
      <h3>Notebooks</h3>
      <button onClick={load} disabled={busy}>
        Load notebooks
      </button>
      {props.notebooks && props.notebooks.length === 0 ? <p>No notebooks.</p> : null}
      <ul>
        {(props.notebooks ?? []).map((notebook) => (
          <li key={notebook.id} data-notebook={notebook.id}>
            {notebook.title}
            {notebook.parent_id ? ` (in ${titles.get(notebook.parent_id) ?? notebook.parent_id})` : ''}
          </li>
        ))}
      </ul>
      <ErrorText text={error} />
    </div>
  );
}

function Search() {
  const [query, setQuery] = useState('');
  const [reply, setReply] = useState<JoplinSearchReply | null>(null);
  const { busy, error, run } = useAction();
  const search = () =>
    run(async () => {
      setReply(null);
      setReply(await notesCommands.search(query));
    });
  return (
    <div class="card" data-notes-search>
      <h3>Search notes</h3>
      <TextField id="notes-query" label="Search" value={query} onInput={setQuery} />
      <button onClick={search} disabled={busy}>
        Search
      </button>
      {reply ? <p data-notes-total>{counted(reply.total, 'note')} found.</p> : null}
      <ul>
        {(reply?.notes ?? []).map((note) => (
          <li key={note.id} data-note={note.id}>
            <strong>{note.title}</strong>
            <p class="note-body">{note.body}</p>
          </li>
        ))}
      </ul>
      <ErrorText text={error} />
    </div>
  );
}

function Save({ notebooks }: { notebooks: JoplinNotebook[] }) {
  const [title, setTitle] = useState('');
  const [body, setBody] = useState('');
  const [notebook, setNotebook] = useState('');
  const [saved, setSaved] = useState<string | null>(null);
  const { busy, error, run } = useAction();
  const save = () =>
    run(async () => {
      setSaved(null);
      const reply = await notesCommands.save(title, body, notebook === '' ? null : notebook);
      setSaved(`Saved "${reply.title}" to ${reply.notebook}.`);
      setTitle('');
      setBody('');
    });
  return (
    <div class="card" data-notes-save>
      <h3>Save a note</h3>
      <TextField id="notes-title" label="Title" value={title} onInput={setTitle} />
      <div class="field-row">
        <label for="notes-body">Body</label>
        <textarea id="notes-body" value={body} onInput={(e) => setBody((e.target as HTMLTextAreaElement).value)} />
      </div>
      <TextField
        id="notes-notebook"
        label="Notebook"
        placeholder="AI Notes"
        list="notes-notebook-titles"
        value={notebook}
        onInput={setNotebook}
      />
      <datalist id="notes-notebook-titles">
        {notebooks.map((n) => (
          <option key={n.id} value={n.title} />
        ))}
      </datalist>
      <button onClick={save} disabled={busy || title === ''}>
        Save note
      </button>
      {saved ? <p data-notes-saved>{saved}</p> : null}
      <ErrorText text={error} />
    </div>
  );
}
