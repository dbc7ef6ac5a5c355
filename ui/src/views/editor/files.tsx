// The code editor: a folder's file tree, quick open over every file below it, the open file's
// text with save, and find in files. New files and folders go in the folder chosen in the tree;
// rename and delete act on the open file, delete only after a confirmation naming its path.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { errorText } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { makeSessionStore } from '../../stores/chat_session';
import { askBeforeDropping, watchUnsaved } from '../../stores/unsaved';
import {
  type FileContent,
  type FsDirEntry,
  type FsSearchMatch,
  fileCommands,
  joinPath,
  parentOf,
} from './files_commands';
import { counted } from '../../controls/plural';
import { PathText } from '../../controls/path_text';
import { type EditorRecovery, dropKept, forget, keepSoon, keptFromBefore, lineCount } from './recovery';

const ROOT_KEY = 'kestrune.editor.root';

interface OpenFile {
  path: string;
  file: FileContent;
  text: string;
}

function Folder(props: {
  path: string;
  depth: number;
  version: number;
  selected: string;
  onSelectFolder: (path: string) => void;
  onOpen: (path: string) => void;
}) {
  const [entries, setEntries] = useState<FsDirEntry[] | null>(null);
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const { error, run } = useAction();
  useEffect(() => {
    void run(async () => setEntries(await fileCommands.listDir(props.path)));
  }, [props.path, props.version]);
  const toggle = (path: string) => {
    const next = new Set(expanded);
    if (next.has(path)) next.delete(path);
    else next.add(path);
    setExpanded(next);
    props.onSelectFolder(path);
  };
  return (
    <ul class="file-tree" role={props.depth === 0 ? 'tree' : 'group'}>
      {(entries ?? []).map((entry) => (
        <li key={entry.path} role="treeitem" data-tree-path={entry.path} aria-expanded={entry.isDir ? expanded.has(entry.path) : undefined}>
          <button
            class={entry.isDir ? 'tree-folder' : 'tree-file'}
            aria-current={entry.path === props.selected ? 'true' : undefined}
            style={{ paddingLeft: `${props.depth}rem` }}
            onClick={() => (entry.isDir ? toggle(entry.path) : props.onOpen(entry.path))}
          >
            {entry.isDir ? (expanded.has(entry.path) ? '▾ ' : '▸ ') : ''}
            {entry.name}
          </button>
          {entry.isDir && expanded.has(entry.path) && <Folder {...props} path={entry.path} depth={props.depth + 1} />}
        </li>
      ))}
      {entries?.length === 0 && <li class="muted">Empty folder</li>}
      <ErrorText text={error} />
    </ul>
  );
}

function QuickOpen({ root, version, onOpen }: { root: string; version: number; onOpen: (path: string) => void }) {
  const [files, setFiles] = useState<string[] | null>(null);
  const [filter, setFilter] = useState('');
  const { error, run } = useAction();
  useEffect(() => {
    setFiles(null);
  }, [root, version]);
  const load = () => {
    if (files === null) void run(async () => setFiles(await fileCommands.listAll(root)));
  };
  const shown = useMemo(() => {
    const words = filter.toLowerCase().split(/\s+/).filter(Boolean);
    return (files ?? []).filter((file) => words.every((word) => file.toLowerCase().includes(word))).slice(0, 50);
  }, [files, filter]);
  return (
    <div class="quick-open" data-panel="quick-open">
      <input
        id="quick-open"
        type="search"
        aria-label="Quick open"
        placeholder="Go to file…"
        value={filter}
        onFocus={load}
        onInput={(event) => {
          load();
          setFilter((event.target as HTMLInputElement).value);
        }}
      />
      {filter !== '' && (
        <ul class="quick-open-list">
          {shown.map((file) => (
            <li key={file}>
              <button
                data-quick-open={file}
                onClick={() => {
                  setFilter('');
                  onOpen(joinPath(root, file));
                }}
              >
                {file}
              </button>
            </li>
          ))}
          {files !== null && shown.length === 0 && <li class="muted">No file matches.</li>}
        </ul>
      )}
      <ErrorText text={error} />
    </div>
  );
}

function FindInFiles({ root, onOpen }: { root: string; onOpen: (path: string, line: number) => void }) {
  const [query, setQuery] = useState('');
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [isRegex, setIsRegex] = useState(false);
  const [matches, setMatches] = useState<FsSearchMatch[] | null>(null);
  const { busy, error, run } = useAction();
  const search = () =>
    run(async () => {
      setMatches(null);
      setMatches(await fileCommands.search(root, query, caseSensitive, isRegex));
    });
  return (
    <div class="card" data-panel="find-in-files">
      <h3>Find in files</h3>
      <form
        class="row"
        onSubmit={(event) => {
          event.preventDefault();
          void search();
        }}
      >
        <input
          id="find-query"
          type="search"
          aria-label="Find in files"
          value={query}
          onInput={(event) => setQuery((event.target as HTMLInputElement).value)}
        />
        <label>
          <input type="checkbox" checked={caseSensitive} onChange={() => setCaseSensitive(!caseSensitive)} /> Match case
        </label>
        <label>
          <input type="checkbox" checked={isRegex} onChange={() => setIsRegex(!isRegex)} /> Regular expression
        </label>
        <button type="submit" disabled={busy || root === ''}>
          Find
        </button>
      </form>
      <ErrorText text={error} />
      {matches !== null && <p class="hint" data-find-count>{matches.length === 0 ? 'No matches.' : `${counted(matches.length, 'match', 'matches')}.`}</p>}
      <ul class="find-results">
        {(matches ?? []).map((match) => (
          <li key={`${match.filePath}:${match.line}`}>
            <button data-find-match={`${match.filePath}:${match.line}`} onClick={() => onOpen(joinPath(root, match.filePath), match.line)}>
              <span class="find-place">
                <PathText path={match.filePath} />:{match.line}:{match.column}
              </span>{' '}
              <code>{match.lineContent}</code>
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function Preview({ open }: { open: OpenFile }) {
  const { file } = open;
  if (file.mimeHint.startsWith('image/') && file.content !== '')
    return <img class="editor-preview" alt={open.path} src={`data:${file.mimeHint};base64,${file.content}`} />;
  if (file.mimeHint.startsWith('video/') && file.content !== '')
    return <video class="editor-preview" controls src={`data:${file.mimeHint};base64,${file.content}`} />;
  return (
    <p class="muted">
      Binary file ({file.mimeHint}, {counted(file.size, 'byte')}): not shown.
    </p>
  );
}

// What outlives the page: the folder, the open file with its edits, and the last save's note.
// Edits are never dropped without the user's word: leaving the page, opening another file or
// closing this one asks first while they are unsaved, and so does closing the window.
export const editorSession = makeSessionStore(() => {
  const root = globalThis.localStorage?.getItem(ROOT_KEY) ?? '';
  return {
    root,
    shownRoot: root,
    folder: root,
    open: null as OpenFile | null,
    saved: null as string | null,
    // What an earlier run kept of its unsaved text, offered back until restored or discarded; or
    // why it could not be read.
    recovered: null as EditorRecovery | null,
    recoveryError: null as string | null,
  };
});

// Asked once per start of the page: later visits of the Editor find the offer in the store.
let askedForKept = false;
export function resetKeptOffer() {
  askedForKept = false;
}

function isDirty(open: OpenFile | null): open is OpenFile {
  return open !== null && !open.file.isBinary && open.text !== open.file.content;
}

async function saveOpenFile(): Promise<void> {
  const { open } = editorSession.get();
  if (!isDirty(open)) return;
  const { path, text } = open;
  await fileCommands.write(path, text);
  // What was written is the file's content now, even if the user typed on meanwhile.
  editorSession.set('open', (shown) => (shown && shown.path === path ? { ...shown, file: { ...shown.file, content: text } } : shown));
  editorSession.set('saved', `Saved ${path}`);
  if (!isDirty(editorSession.get().open)) forget();
}

function discardEdits() {
  editorSession.set('open', (shown) => (shown ? { ...shown, text: shown.file.content } : shown));
  forget();
}

function unsavedNow(): EditorRecovery | null {
  const { open } = editorSession.get();
  return isDirty(open) ? { path: open.path, text: open.text } : null;
}

function KeptOffer({ onRestore }: { onRestore: (kept: EditorRecovery) => void }) {
  const [recovered, setRecovered] = editorSession.use('recovered');
  const [error, setError] = editorSession.use('recoveryError');
  if (!recovered && !error) return null;
  const discard = () => {
    setRecovered(null);
    setError(null);
    dropKept();
  };
  return (
    <div class="card" role="group" aria-label="Unsaved changes from before" data-editor-kept>
      {recovered ? (
        <p>
          Unsaved changes to <PathText path={recovered.path} /> were kept when Kestrune last ended (
          {counted(lineCount(recovered.text), 'line')}).
        </p>
      ) : (
        <p class="error">{error}</p>
      )}
      <div class="row">
        {recovered && (
          <button class="primary" onClick={() => onRestore(recovered)}>
            Restore
          </button>
        )}
        <button onClick={discard}>Discard</button>
      </div>
    </div>
  );
}

watchUnsaved(() => {
  const { open } = editorSession.get();
  return isDirty(open) ? { what: open.path, save: saveOpenFile, discard: discardEdits } : null;
});

const isSaveKey = (event: KeyboardEvent) =>
  (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 's';

export function FilesPanel() {
  const [root, setRoot] = editorSession.use('root');
  const [shownRoot, setShownRoot] = editorSession.use('shownRoot');
  const [version, setVersion] = useState(0);
  const [folder, setFolder] = editorSession.use('folder');
  const [open, setOpen] = editorSession.use('open');
  const [saved, setSaved] = editorSession.use('saved');
  const setRecovered = editorSession.use('recovered')[1];
  const setRecoveryError = editorSession.use('recoveryError')[1];
  const [newName, setNewName] = useState('');
  const [renameTo, setRenameTo] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const action = useAction();
  const refresh = () => setVersion((v) => v + 1);

  const show = () => {
    const chosen = root.trim();
    window.localStorage.setItem(ROOT_KEY, chosen);
    setShownRoot(chosen);
    setFolder(chosen);
    refresh();
  };
  const readFile = (path: string) =>
    action.run(async () => {
      const file = await fileCommands.read(path);
      setOpen({ path, file, text: file.content });
      setSaved(null);
      setRenameTo(null);
      setConfirming(false);
      setFolder(parentOf(path));
    });
  // Another file takes the open one's place only once its edits are saved or discarded.
  // The open file with edits stays as it is when chosen again.
  const openFile = (path: string) => {
    if (open?.path === path && isDirty(open)) return;
    askBeforeDropping(() => void readFile(path));
  };
  const close = () =>
    askBeforeDropping(() => {
      setOpen(null);
      setSaved(null);
      setRenameTo(null);
      setConfirming(false);
    });
  const save = () => action.run(saveOpenFile);
  const create = (kind: 'file' | 'folder') =>
    action.run(async () => {
      const path = joinPath(folder || shownRoot, newName.trim());
      if (kind === 'file') await fileCommands.createFile(path);
      else await fileCommands.createDir(path);
      setNewName('');
      refresh();
      if (kind === 'file') openFile(path);
    });
  const rename = () =>
    action.run(async () => {
      if (!open || renameTo === null) return;
      const target = joinPath(parentOf(open.path), renameTo.trim());
      await fileCommands.rename(open.path, target);
      setOpen({ ...open, path: target });
      setRenameTo(null);
      refresh();
    });
  const remove = () =>
    action.run(async () => {
      if (!open) return;
      await fileCommands.remove(open.path);
      setOpen(null);
      setConfirming(false);
      refresh();
    });
  useEffect(() => {
    if (askedForKept) return;
    askedForKept = true;
    keptFromBefore()
      .then((kept) => {
        // This run's own edits are what the file holds now.
        if (kept && !isDirty(editorSession.get().open)) setRecovered(kept);
      })
      .catch((failure) => setRecoveryError(errorText(failure)));
  }, []);
  // The kept text comes back as an edit of its file, unsaved until the user saves it.
  const restore = (kept: EditorRecovery) =>
    askBeforeDropping(
      () =>
        void action.run(async () => {
          let file: FileContent;
          let note: string | null = null;
          try {
            file = await fileCommands.read(kept.path);
          } catch (failure) {
            // Gone or unreadable: saving writes the kept text to it anew.
            file = { content: '', size: 0, isBinary: false, lineCount: 0, extension: '', mimeHint: 'text/plain' };
            note = `${kept.path} could not be read (${errorText(failure)}); saving writes the restored text to it.`;
          }
          if (editorSession.get().shownRoot === '') {
            setRoot(parentOf(kept.path));
            setShownRoot(parentOf(kept.path));
          }
          setOpen({ path: kept.path, file, text: kept.text });
          setSaved(note);
          setRenameTo(null);
          setConfirming(false);
          setFolder(parentOf(kept.path));
          setRecovered(null);
        }),
    );
  const dirty = isDirty(open);
  // Ctrl+S saves the open file wherever the focus is on the page.
  const latestSave = useRef(save);
  latestSave.current = save;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isSaveKey(event)) return;
      event.preventDefault();
      if (isDirty(editorSession.get().open)) void latestSave.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <fieldset class="panel" data-panel="files">
      <legend>Files</legend>
      <form
        class="row"
        onSubmit={(event) => {
          event.preventDefault();
          show();
        }}
      >
        <TextField id="editor-root" label="Folder" placeholder="/home/you/project" value={root} onInput={setRoot} />
        <button type="submit" disabled={root.trim() === ''}>
          Open folder
        </button>
      </form>
      <KeptOffer onRestore={restore} />
      {shownRoot === '' ? (
        <p class="muted">Choose a folder to browse and edit its files.</p>
      ) : (
        <div class="editor-layout">
          <div class="editor-side">
            <QuickOpen root={shownRoot} version={version} onOpen={openFile} />
            <p class="hint" data-editor-folder>
              New items go in <PathText path={folder || shownRoot} />
            </p>
            <div class="row">
              <input
                id="editor-new-name"
                aria-label="New name"
                placeholder="name"
                value={newName}
                onInput={(event) => setNewName((event.target as HTMLInputElement).value)}
              />
              <button disabled={action.busy || newName.trim() === ''} onClick={() => void create('file')}>
                New file
              </button>
              <button disabled={action.busy || newName.trim() === ''} onClick={() => void create('folder')}>
                New folder
              </button>
            </div>
            <Folder
              path={shownRoot}
              depth={0}
              version={version}
              selected={folder}
              onSelectFolder={setFolder}
              onOpen={openFile}
            />
          </div>
          <div class="editor-main">
            <ErrorText text={action.error} />
            {open === null ? (
              <p class="muted">Open a file from the tree, quick open or a search result.</p>
            ) : (
              <div data-editor-file={open.path}>
                <div class="row spread">
                  <strong class="editor-path">
                    <PathText path={open.path} />
                    {dirty ? ' •' : ''}
                  </strong>
                  <span class="muted">
                    {open.file.isBinary ? open.file.mimeHint : `${counted(lineCount(open.text), 'line')} · ${open.file.mimeHint}`}
                  </span>
                </div>
                {open.file.isBinary ? (
                  <Preview open={open} />
                ) : (
                  <textarea
                    id="editor-text"
                    class="editor-text"
                    spellcheck={false}
                    aria-label={`Contents of ${open.path}`}
                    value={open.text}
                    onInput={(event) => {
                      setSaved(null);
                      setOpen({ ...open, text: (event.target as HTMLTextAreaElement).value });
                      keepSoon(unsavedNow);
                    }}
                  />
                )}
                <div class="row">
                  {!open.file.isBinary && (
                    <button class="primary" disabled={action.busy || !dirty} onClick={() => void save()} title="Save (Ctrl+S)">
                      Save
                    </button>
                  )}
                  <button onClick={() => setRenameTo(open.path.slice(parentOf(open.path).length).replace(/^\//, ''))}>
                    Rename
                  </button>
                  <button onClick={() => setConfirming(true)}>Delete</button>
                  <button onClick={close}>Close</button>
                </div>
                {saved && <p data-editor-saved>{saved}</p>}
                {renameTo !== null && (
                  <form
                    class="row"
                    onSubmit={(event) => {
                      event.preventDefault();
                      void rename();
                    }}
                  >
                    <input
                      id="editor-rename"
                      aria-label="New file name"
                      value={renameTo}
                      onInput={(event) => setRenameTo((event.target as HTMLInputElement).value)}
                    />
                    <button type="submit" disabled={action.busy || renameTo.trim() === ''}>
                      Rename file
                    </button>
                    <button type="button" onClick={() => setRenameTo(null)}>
                      Cancel
                    </button>
                  </form>
                )}
                {confirming && (
                  <div class="confirm" role="group" aria-label={`Delete ${open.path}`}>
                    <span>Delete {open.path} for good? It does not go to a trash folder.</span>
                    <button class="danger" disabled={action.busy} onClick={() => void remove()}>
                      Delete for good
                    </button>
                    <button onClick={() => setConfirming(false)}>Keep</button>
                  </div>
                )}
              </div>
            )}
            <FindInFiles root={shownRoot} onOpen={openFile} />
          </div>
        </div>
      )}
    </fieldset>
  );
}
