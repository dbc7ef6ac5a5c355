// Batch jobs on the providers' batch interfaces: submit typed prompts or a picked file, list a
// provider's jobs with their counts, follow the batches submitted here (status, cancel after a
// confirmation, fetch the results into the project folder) and export fetched results.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextBlock } from '../../controls/text_block';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import type { RouteInfo } from '../../routes';
import { forgetBatch, rememberBatch, useSubmittedBatches, type SubmittedBatch } from '../../stores/batch_jobs';
import {
  EXPORT_MODES,
  LIST_PROVIDERS,
  SUBMIT_PROVIDERS,
  batchCommands,
  promptsFromText,
  type BatchListRow,
  type BatchResultsPage,
  type ExportMode,
} from './commands';
import { XaiBatchSteps } from './xai_steps';
import { counted } from '../../controls/plural';

const PROJECT_KEY = 'kestrune.batchProject';

export function BatchView({ info }: { info: RouteInfo }) {
  const [project, setProjectState] = useState(() => globalThis.localStorage?.getItem(PROJECT_KEY) ?? '');
  const setProject = (value: string) => {
    setProjectState(value);
    globalThis.localStorage?.setItem(PROJECT_KEY, value);
  };
  const [fetched, setFetched] = useState<{ batch: SubmittedBatch; page: BatchResultsPage } | null>(null);
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <SubmitPanel />
      <XaiBatchSteps />
      <JobsPanel />
      <fieldset class="panel" data-panel="batch-submitted">
        <legend>Submitted here</legend>
        <TextField id="batch-project" label="Project folder" value={project} onInput={setProject}
          placeholder="Results are also saved into .kestrune/batches here" />
        <SubmittedTable project={project} onFetched={(batch, page) => setFetched({ batch, page })} />
      </fieldset>
      {fetched && <ResultsPanel batch={fetched.batch} page={fetched.page} />}
    </section>
  );
}

function ProviderSelect(props: { id: string; label: string; value: string; options: readonly string[];
  onChange: (value: string) => void }) {
  return (
    <div class="field-row">
      <label for={props.id}>{props.label}</label>
      <select id={props.id} value={props.value}
        onChange={(event) => props.onChange((event.target as HTMLSelectElement).value)}>
        {props.options.map((option) => (
          <option key={option} value={option}>{option}</option>
        ))}
      </select>
    </div>
  );
}

function SubmitPanel() {
  const [provider, setProvider] = useState<string>('xai');
  const [model, setModel] = useState('');
  const [name, setName] = useState('');
  const [system, setSystem] = useState('');
  const [typed, setTyped] = useState('');
  const [note, setNote] = useState<string | null>(null);
  const action = useAction();

  const readFile = async (file: File | undefined) => {
    if (file) setTyped(await file.text());
  };
  const submit = () =>
    action.run(async () => {
      setNote(null);
      const prompts = promptsFromText(typed);
      if (prompts.length === 0) throw new Error('Type at least one prompt, one per line, or pick a file.');
      if (!model.trim()) throw new Error('Name the model every request goes to.');
      const batchName = name.trim() || `batch-${new Date().toISOString().slice(0, 19).replace(/[:T]/g, '-')}`;
      const id = await batchCommands.submit({
        provider, name: batchName, model: model.trim(), prompts, systemPrompt: system.trim() ? system : null,
      });
      rememberBatch({ id, provider, name: batchName, model: model.trim(), submittedAt: new Date().toISOString() });
      setNote(`Submitted ${prompts.length} prompt${prompts.length === 1 ? '' : 's'} as ${id}.`);
      setTyped('');
    });

  return (
    <fieldset class="panel" data-panel="batch-submit">
      <legend>Submit a batch</legend>
      <ProviderSelect id="batch-provider" label="Provider" value={provider} options={SUBMIT_PROVIDERS}
        onChange={setProvider} />
      <TextField id="batch-model" label="Model" value={model} onInput={setModel} />
      <TextField id="batch-name" label="Name" value={name} onInput={setName} />
      <TextBlock id="batch-system" label="System prompt" value={system} onInput={setSystem} rows={2} />
      <TextBlock id="batch-prompts" label="Prompts (one per line)" value={typed} onInput={setTyped} rows={6} />
      <div class="field-row">
        <label for="batch-file">Or a file</label>
        <input id="batch-file" type="file" accept=".txt,.jsonl,.json,text/plain"
          onChange={(event) => void readFile((event.target as HTMLInputElement).files?.[0])} />
      </div>
      <div class="row">
        <button type="button" onClick={() => void submit()} disabled={action.busy}>Submit batch</button>
      </div>
      <ErrorText text={action.error} />
      {note && <p class="muted" data-batch-note>{note}</p>}
    </fieldset>
  );
}

function Counts({ row }: { row: BatchListRow }) {
  return (
    <>
      <td>{row.numRequests}</td>
      <td>{row.numPending}</td>
      <td>{row.numSuccess}</td>
      <td>{row.numError}</td>
      <td>{row.numCancelled}</td>
    </>
  );
}

const COUNT_HEADS = ['Requests', 'Pending', 'Succeeded', 'Failed', 'Cancelled'];

function JobsPanel() {
  const [provider, setProvider] = useState<string>('xai');
  const [rows, setRows] = useState<BatchListRow[] | null>(null);
  const action = useAction();
  const load = () => action.run(async () => setRows(await batchCommands.list(provider)));
  return (
    <fieldset class="panel" data-panel="batch-jobs">
      <legend>Jobs</legend>
      <ProviderSelect id="batch-list-provider" label="Provider" value={provider} options={LIST_PROVIDERS}
        onChange={(value) => {
          setProvider(value);
          setRows(null);
        }} />
      <div class="row">
        <button type="button" onClick={() => void load()} disabled={action.busy}>List jobs</button>
      </div>
      <ErrorText text={action.error} />
      {rows && rows.length === 0 && <p>No batch jobs.</p>}
      {rows && rows.length > 0 && (
        <table class="usage-table batch-table">
          <thead>
            <tr>
              <th scope="col">Batch</th>
              <th scope="col">Name</th>
              {COUNT_HEADS.map((head) => <th key={head} scope="col">{head}</th>)}
              <th scope="col">Created</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.id} data-batch-job={row.id}>
                <th scope="row">{row.id}</th>
                <td>{row.name}</td>
                <Counts row={row} />
                <td>{row.createdAt ?? ''}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </fieldset>
  );
}

function SubmittedTable(props: { project: string; onFetched: (batch: SubmittedBatch, page: BatchResultsPage) => void }) {
  const batches = useSubmittedBatches();
  const [statuses, setStatuses] = useState<Record<string, BatchListRow>>({});
  const [confirming, setConfirming] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const action = useAction();

  const status = (batch: SubmittedBatch) =>
    action.run(async () => {
      const row = await batchCommands.status(batch.provider, batch.id);
      setStatuses((current) => ({ ...current, [batch.id]: row }));
    });
  const cancel = (batch: SubmittedBatch) =>
    action.run(async () => {
      setConfirming(null);
      await batchCommands.cancel(batch.provider, batch.id);
      setNote(`Asked ${batch.provider} to cancel ${batch.id}.`);
    });
  const fetch = (batch: SubmittedBatch) =>
    action.run(async () => {
      const page = await batchCommands.results(batch.provider, batch.id, props.project.trim() || null);
      props.onFetched(batch, page);
      setNote(`Fetched ${page.succeeded.length} succeeded and ${page.failed.length} failed results of ${batch.id}.`);
    });

  if (batches.length === 0) return <p>No batch has been submitted from this page yet.</p>;
  return (
    <>
      <table class="usage-table batch-table">
        <thead>
          <tr>
            <th scope="col">Batch</th>
            <th scope="col">Provider</th>
            <th scope="col">Counts</th>
          </tr>
        </thead>
        <tbody>
          {batches.map((batch) => {
            const row = statuses[batch.id];
            return (
              <tr key={batch.id} data-submitted-batch={batch.id}>
                <th scope="row">
                  <span class="batch-id">{batch.id}</span>
                  <span class="muted">{batch.name} · {batch.model}</span>
                </th>
                <td>{batch.provider}</td>
                <td data-batch-counts>
                  {row
                    ? `${counted(row.numRequests, 'request')} · ${row.numPending} pending · ${row.numSuccess} succeeded · ` +
                      `${row.numError} failed · ${row.numCancelled} cancelled`
                    : 'not asked yet'}
                  <div class="batch-actions">
                    <button type="button" disabled={action.busy} onClick={() => void status(batch)}>Status</button>
                    <button type="button" disabled={action.busy} onClick={() => void fetch(batch)}>Fetch results</button>
                    {confirming === batch.id ? (
                      <span class="batch-actions" role="group" aria-label={`Cancel ${batch.id}?`}>
                        <button type="button" disabled={action.busy} onClick={() => void cancel(batch)}>Yes, cancel</button>
                        <button type="button" onClick={() => setConfirming(null)}>Keep it</button>
                      </span>
                    ) : (
                      <button type="button" disabled={action.busy} onClick={() => setConfirming(batch.id)}>Cancel</button>
                    )}
                    <button type="button" disabled={action.busy} onClick={() => forgetBatch(batch.id)}>Forget</button>
                  </div>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <ErrorText text={action.error} />
      {note && <p class="muted" data-batch-status-note>{note}</p>}
    </>
  );
}

function ResultsPanel({ batch, page }: { batch: SubmittedBatch; page: BatchResultsPage }) {
  const [dir, setDir] = useState('');
  const [mode, setMode] = useState<ExportMode>('both');
  const [note, setNote] = useState<string | null>(null);
  const action = useAction();
  const choose = () =>
    action.run(async () => {
      const picked = await batchCommands.chooseFolder('Folder to export the results to');
      if (picked) setDir(picked);
    });
  const exportResults = () =>
    action.run(async () => {
      if (!dir.trim()) throw new Error('Choose a folder to export to.');
      setNote(await batchCommands.exportResults(dir.trim(), batch.name, page, mode));
    });
  const rows = [...page.succeeded, ...page.failed];
  return (
    <fieldset class="panel" data-panel="batch-results">
      <legend>Results of {batch.name}</legend>
      <p data-batch-result-counts>
        {page.succeeded.length} succeeded · {page.failed.length} failed
      </p>
      {rows.length > 0 && (
        <table class="usage-table batch-table">
          <thead>
            <tr>
              <th scope="col">Request</th>
              <th scope="col">Status</th>
              <th scope="col">Answer or error</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row, i) => (
              <tr key={i} data-batch-result={row.batchRequestId}>
                <th scope="row">{row.batchRequestId}</th>
                <td>{row.status}</td>
                <td>{row.error ?? (typeof row.response === 'string' ? row.response : JSON.stringify(row.response))}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div class="field-row">
        <label for="batch-export-dir">Export folder</label>
        <input id="batch-export-dir" type="text" spellcheck={false} value={dir}
          onInput={(event) => setDir((event.target as HTMLInputElement).value)} />
        <button type="button" onClick={() => void choose()} disabled={action.busy}>Choose…</button>
      </div>
      <div class="field-row">
        <label for="batch-export-mode">Write</label>
        <select id="batch-export-mode" value={mode}
          onChange={(event) => setMode((event.target as HTMLSelectElement).value as ExportMode)}>
          {EXPORT_MODES.map((m) => (
            <option key={m} value={m}>
              {m === 'jsonl' ? 'one JSON-lines file' : m === 'individual' ? 'one text file per result' : 'both'}
            </option>
          ))}
        </select>
      </div>
      <div class="row">
        <button type="button" onClick={() => void exportResults()} disabled={action.busy}>Export</button>
      </div>
      <ErrorText text={action.error} />
      {note && <p class="muted" data-batch-export-note>{note}</p>}
    </fieldset>
  );
}
