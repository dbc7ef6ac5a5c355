// What travels through the cloud database once connected: a project's code graph, and text
// files passed between this machine and the user's other devices.

import { useState } from 'preact/hooks';

import { ConfirmDelete } from '../../controls/confirm_delete';
import { ErrorHint, ErrorText, shownError } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { type SyncSummary, commands } from './commands';
import { counted } from '../../controls/plural';
import { PathText } from '../../controls/path_text';

// A row of the transfer list: the native side answers these keys and never the content.
export interface TransferRow {
  id: string;
  path: string;
  size: number;
  created_at: string;
  session_id: string | null;
  device: string;
}

function asRows(rows: unknown[]): TransferRow[] {
  return rows.filter((row): row is TransferRow => typeof row === 'object' && row !== null && 'id' in row);
}

export function ProjectSyncPanel() {
  const [project, setProject] = useState('');
  const [embeddings, setEmbeddings] = useState(false);
  const [summary, setSummary] = useState<SyncSummary | null>(null);
  const action = useAction();
  const sync = () =>
    action.run(async () => {
      setSummary(null);
      setSummary(await commands.cloudSyncProject(project.trim(), embeddings));
    });
  return (
    <fieldset class="panel" data-panel="cloud-sync">
      <legend>Project sync</legend>
      <TextField id="cloud-sync-project" label="Project" placeholder="Project name" value={project} onInput={setProject} />
      <label class="check">
        <input
          type="checkbox"
          checked={embeddings}
          onChange={(event) => setEmbeddings((event.target as HTMLInputElement).checked)}
        />
        Include embeddings
      </label>
      <div class="row">
        <button onClick={sync} disabled={action.busy || project.trim() === ''}>
          Sync now
        </button>
        {action.busy && <span class="muted">Syncing…</span>}
      </div>
      <ErrorText text={action.error} />
      {summary && (
        <p data-sync-summary>
          Copied {counted(summary.files, 'file')}, {counted(summary.functions, 'function')}, {counted(summary.calls, 'call')} and{' '}
          {summary.contains} containment links
          {summary.embeddings_included ? `, with ${counted(summary.embeddings_synced, 'embedding')}` : ''}.
        </p>
      )}
    </fieldset>
  );
}

export function TransfersPanel() {
  const list = useLoaded(commands.listTransfers);
  const action = useAction();
  const [saveTo, setSaveTo] = useState<Record<string, string>>({});
  const [deleting, setDeleting] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const rows = asRows(list.value ?? []);
  const offline = list.error?.startsWith('Not connected to SurrealDB Cloud') ?? false;

  const push = (file: File) =>
    action.run(async () => {
      setNotice(null);
      await commands.pushTransfer(file.name, await file.text());
      setNotice(`Sent ${file.name}.`);
      await list.reload();
    });
  const saveHere = (row: TransferRow) =>
    action.run(async () => {
      setNotice(await commands.fetchTransfer(row.id, (saveTo[row.id] ?? '').trim()));
      await list.reload();
    });
  const remove = (row: TransferRow) =>
    action.run(async () => {
      await commands.deleteTransfer(row.id);
      setDeleting(null);
      await list.reload();
    });

  return (
    <fieldset class="panel" data-panel="cloud-transfers">
      <legend>File transfers</legend>
      <div class="row spread">
        <div class="field-row">
          <label for="transfer-file">Send a text file</label>
          <input
            id="transfer-file"
            type="file"
            disabled={action.busy}
            onChange={(event) => {
              const input = event.target as HTMLInputElement;
              const file = input.files?.[0];
              if (file) push(file);
            }}
          />
        </div>
        <button onClick={() => action.run(list.reload)} disabled={action.busy}>
          Reload
        </button>
      </div>
      {/* Without a cloud connection the list has nothing to show: a calm line, not a failure. */}
      {offline ? (
        <>
          <p class="hint" data-cloud-needed>{list.error && shownError(list.error).text}</p>
          <ErrorHint text={list.error} />
        </>
      ) : (
        <ErrorText text={list.error ?? action.error} />
      )}
      {offline && <ErrorText text={action.error} />}
      {notice && <p class="muted" data-transfer-notice>{notice}</p>}
      {list.value && rows.length === 0 && <p class="muted">No files are waiting.</p>}
      <ul class="list" data-transfers>
        {rows.map((row) => (
          <li key={row.id} data-transfer={row.id}>
            <div>
              <strong>
                <PathText path={row.path} />
              </strong> <span class="muted">{counted(row.size, 'byte')} from {row.device}, {row.created_at}</span>
            </div>
            <TextField
              id={`transfer-save-${row.id}`}
              label="Save as"
              placeholder="/path/on/this/machine"
              value={saveTo[row.id] ?? ''}
              onInput={(value) => setSaveTo({ ...saveTo, [row.id]: value })}
            />
            {deleting === row.id ? (
              <ConfirmDelete
                label={`Delete ${row.path}`}
                question={`Delete ${row.path} for every device?`}
                busy={action.busy}
                onDelete={() => remove(row)}
                onKeep={() => setDeleting(null)}
              />
            ) : (
              <div class="row">
                <button onClick={() => saveHere(row)} disabled={action.busy || (saveTo[row.id] ?? '').trim() === ''}>
                  Save here
                </button>
                <button onClick={() => setDeleting(row.id)} disabled={action.busy}>
                  Delete
                </button>
              </div>
            )}
          </li>
        ))}
      </ul>
    </fieldset>
  );
}
