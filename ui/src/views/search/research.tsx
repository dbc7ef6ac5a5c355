// The Research tab: deep research tasks that providers run in the background, followed live
// with their log lines; iterative research reports written while the page watches; and the kept
// reports, searched in full text, opened as Markdown with their sources and cost, exported or
// deleted.

import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import { listen } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { featureModel, useCurrentChoice, useFeatureModels } from '../../controls/feature_models';
import { ExternalLink } from '../../controls/external_link';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { makeSessionStore } from '../../stores/chat_session';
import { Markdown } from '../../controls/markdown';
import {
  researchCommands,
  type DeepResearchTask,
  type DeepResearchUpdate,
  type ResearchReport,
} from './research_commands';
import { counted } from '../../controls/plural';
import { PathText } from '../../controls/path_text';

const FINAL = new Set(['completed', 'failed', 'cancelled']);

export function money(cost: number): string {
  return `$${(Number.isFinite(cost) ? cost : 0).toFixed(4)}`;
}

// A task with an update applied: the status and count always, the rest where the update has them.
// A task still running has no error but what its update says: the words of one that waited for
// its key go once it is followed again.
export function applyUpdate(task: DeepResearchTask, update: DeepResearchUpdate): DeepResearchTask {
  return {
    ...task,
    status: update.status,
    search_count: update.searchCount,
    report_text: update.reportText ?? task.report_text,
    citations: update.citations ?? task.citations,
    error: update.error ?? (FINAL.has(update.status) ? task.error : null),
    completed_at: update.completedAt ?? task.completed_at,
  };
}

// What outlives the page: the question and its choices, and the task opened. A blank model is the
// provider's deep research pick from the native model catalogue.
export const deepResearchSession = makeSessionStore(() => ({
  query: '',
  provider: 'openai',
  // The provider's deep research model as the native side names it, filled in on first show.
  model: '',
  depth: 'standard',
  openId: null as string | null,
}));

export function DeepResearchPanel() {
  const [query, setQuery] = deepResearchSession.use('query');
  const [provider, setProvider] = deepResearchSession.use('provider');
  const [model, setModel] = deepResearchSession.use('model');
  const features = useFeatureModels();
  useCurrentChoice(model, setModel, featureModel(features, 'deep-research', provider), provider);
  const [depth, setDepth] = deepResearchSession.use('depth');
  // The list read whole, changed row by row by the updates and by a row read again: a read
  // answered after an update keeps the update's change.
  const listed = useLoaded(researchCommands.deepTasks);
  const tasks = listed.value ?? [];
  const [logs, setLogs] = useState<Record<string, string[]>>({});
  const [openId, setOpenId] = deepResearchSession.use('openId');
  const action = useAction();
  const { reload, change, changeAsRead } = listed;

  useEffect(
    () =>
      listen('deep-research:update', (update) => {
        if (update.logEntry) {
          const line = update.logEntry;
          setLogs((old) => ({ ...old, [update.id]: [...(old[update.id] ?? []), line] }));
        }
        const shown = change((old) => old && old.map((task) => (task.id === update.id ? applyUpdate(task, update) : task)));
        // A task started elsewhere: the list is read again to show it.
        if (!shown?.some((task) => task.id === update.id)) void reload();
      }),
    [change, reload],
  );

  const start = () =>
    action.run(async () => {
      const id = await researchCommands.startDeep({ query: query.trim(), provider, model: model.trim(), depth });
      setOpenId(id);
      await reload();
    });
  const cancel = (id: string) =>
    action.run(async () => {
      await researchCommands.cancelDeep(id);
      await checkStatus(id);
    });
  const readRow = (id: string, read: (id: string) => Promise<DeepResearchTask>) =>
    changeAsRead(async () => {
      const fresh = await read(id);
      return (old) => old && old.map((task) => (task.id === id ? fresh : task));
    });
  // The task's state as the store holds it now.
  const checkStatus = (id: string) => readRow(id, researchCommands.deepStatus);
  // Opening a task reads its report as the store holds it now, which the list may predate.
  const openTask = (id: string) => {
    setOpenId(id);
    void action.run(() => readRow(id, researchCommands.deepTask));
  };
  const open = tasks.find((task) => task.id === openId) ?? null;

  return (
    <fieldset class="panel form" data-panel="deep-research">
      <legend>Deep research</legend>
      <div class="field-row">
        <label for="deep-query">Question</label>
        <textarea id="deep-query" rows={3} value={query} onInput={(event) => setQuery((event.target as HTMLTextAreaElement).value)} />
      </div>
      <div class="field-row">
        <label for="deep-provider">Provider</label>
        <select
          id="deep-provider"
          value={provider}
          onChange={(event) => {
            const chosen = (event.target as HTMLSelectElement).value;
            setProvider(chosen);
            setModel(featureModel(features, 'deep-research', chosen));
          }}
        >
          <option value="openai">OpenAI</option>
          <option value="gemini">Gemini</option>
        </select>
      </div>
      <TextField id="deep-model" label="Model" value={model} onInput={setModel} placeholder="The provider's default" />
      <div class="field-row">
        <label for="deep-depth">Depth</label>
        <select id="deep-depth" value={depth} onChange={(event) => setDepth((event.target as HTMLSelectElement).value)}>
          <option value="quick">Quick</option>
          <option value="standard">Standard</option>
          <option value="thorough">Thorough</option>
        </select>
      </div>
      <p class="hint">In managed mode the task runs on the Trellion service whatever the provider.</p>
      <div class="actions">
        <button type="button" disabled={action.busy || !query.trim()} onClick={start}>
          Start deep research
        </button>
        <button type="button" disabled={action.busy} onClick={() => void reload()}>
          Refresh
        </button>
      </div>
      <ErrorText text={action.error} />
      <ErrorText text={listed.error} />
      {tasks.length > 0 && (
        <ul class="entry-list" data-field="deep-tasks">
          {tasks.map((task) => (
            <li key={task.id} data-task={task.id} class={task.id === openId ? 'selected' : ''}>
              <button type="button" class="link-button" onClick={() => openTask(task.id)}>
                {task.query}
              </button>{' '}
              <span class="badge" data-field="status">
                {task.status}
              </span>{' '}
              <span class="hint">
                {task.provider} · {counted(task.search_count, 'search', 'searches')}
              </span>
              {!FINAL.has(task.status) && (
                <>
                  <button type="button" disabled={action.busy} onClick={() => void action.run(() => checkStatus(task.id))}>
                    Check status
                  </button>
                  <button type="button" disabled={action.busy} onClick={() => cancel(task.id)}>
                    Cancel
                  </button>
                </>
              )}
            </li>
          ))}
        </ul>
      )}
      {open && (
        <div class="search-answer" data-field="deep-open">
          {(logs[open.id] ?? []).length > 0 && (
            <ol class="log-lines" data-field="deep-log">
              {(logs[open.id] ?? []).map((line, i) => (
                <li key={i}>{line}</li>
              ))}
            </ol>
          )}
          {open.error && <p class="error">{open.error}</p>}
          {open.report_text !== null && <Markdown text={open.report_text} />}
          {open.citations.length > 0 && (
            <ol data-field="deep-citations">
              {open.citations.map((citation) => (
                <li key={citation.url}>
                  <ExternalLink url={citation.url}>{citation.title || citation.url}</ExternalLink>
                </li>
              ))}
            </ol>
          )}
        </div>
      )}
    </fieldset>
  );
}

// The report being written: its id once started, its steps and the text streamed so far.
interface Running {
  reportId: string | null;
  maxIterations: number;
  steps: string[];
  text: string;
}

export function ReportOpen({ report, onChanged }: { report: ResearchReport; onChanged: () => void }) {
  const [path, setPath] = useState('');
  const [exported, setExported] = useState<string | null>(null);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const action = useAction();
  useEffect(() => {
    setExported(null);
    setConfirmDelete(false);
  }, [report.id]);
  const exportIt = () =>
    action.run(async () => {
      await researchCommands.exportReport(report.id, path.trim());
      setExported(path.trim());
    });
  const remove = () =>
    action.run(async () => {
      await researchCommands.deleteReport(report.id);
      onChanged();
    });
  return (
    <div class="search-answer" data-field="report-open">
      <h3>{report.query}</h3>
      <p class="hint" data-field="report-figures">
        {report.status} · {counted(report.iterations, 'iteration')} · {counted(report.sources_count, 'source')} ·{' '}
        {counted(report.input_tokens + report.output_tokens, 'token')} · {money(report.total_cost)}
      </p>
      {report.error && <p class="error">{report.error}</p>}
      <Markdown text={report.content} />
      {report.citations.length > 0 && (
        <ol data-field="report-citations">
          {report.citations.map((url) => (
            <li key={url}>
              <ExternalLink url={url} />
            </li>
          ))}
        </ol>
      )}
      <TextField id="report-export-path" label="Export to" value={path} placeholder="/home/me/report.md" onInput={setPath} />
      <div class="actions">
        <button type="button" disabled={action.busy || !path.trim()} onClick={exportIt}>
          Export Markdown
        </button>
        {confirmDelete ? (
          <button type="button" class="danger" disabled={action.busy} onClick={remove}>
            Delete for good
          </button>
        ) : (
          <button type="button" disabled={action.busy} onClick={() => setConfirmDelete(true)}>
            Delete
          </button>
        )}
      </div>
      {exported && <p class="hint">Exported to <PathText path={exported} /></p>}
      <ErrorText text={action.error} />
    </div>
  );
}

// What outlives the page: the question and its goal, the filter and the report opened.
export const reportsSession = makeSessionStore(() => ({
  query: '',
  goal: '',
  depth: 'standard',
  find: '',
  openReport: null as ResearchReport | null,
}));

export function ResearchReportsPanel() {
  const [query, setQuery] = reportsSession.use('query');
  const [goal, setGoal] = reportsSession.use('goal');
  const [depth, setDepth] = reportsSession.use('depth');
  const [running, setRunning] = useState<Running | null>(null);
  const [find, setFind] = reportsSession.use('find');
  const [openReport, setOpenReport] = reportsSession.use('openReport');
  const starting = useAction();
  const action = useAction();
  // Which run the events belong to, known as soon as its start event arrives (before a render).
  const watching = useRef<{ active: boolean; reportId: string | null }>({ active: false, reportId: null });

  // The search last asked for: the list read again after a run or a delete is what it finds.
  const searched = useRef(find.trim());
  const listReports = useCallback(
    () => (searched.current ? researchCommands.searchReports(searched.current) : researchCommands.reports()),
    [],
  );
  const listed = useLoaded(listReports);
  const reports = listed.value ?? [];
  const reload = listed.reload;
  const search = () => {
    searched.current = find.trim();
    void reload();
  };
  useEffect(() => {
    const mine = (id: string) => watching.current.active && watching.current.reportId === id;
    const unlisten = [
      listen('research:started', (event) => {
        if (!watching.current.active || watching.current.reportId !== null) return;
        watching.current.reportId = event.reportId;
        setRunning((old) => (old ? { ...old, reportId: event.reportId, maxIterations: event.maxIterations } : old));
      }),
      listen('research:step', (event) => {
        if (mine(event.reportId)) setRunning((old) => (old ? { ...old, steps: [...old.steps, event.detail] } : old));
      }),
      listen('research:report_chunk', (event) => {
        if (mine(event.reportId)) setRunning((old) => (old ? { ...old, text: old.text + event.delta } : old));
      }),
      listen('research:failed', (event) => {
        if (mine(event.reportId)) starting.setError(event.error);
      }),
    ];
    return () => unlisten.forEach((stop) => stop());
  }, []);

  const start = () => {
    watching.current = { active: true, reportId: null };
    setRunning({ reportId: null, maxIterations: 0, steps: [], text: '' });
    void starting
      .run(async () => {
        const result = await researchCommands.startReport({
          query: query.trim(),
          goal: goal.trim() ? goal.trim() : null,
          depth,
        });
        setOpenReport(await researchCommands.report(result.reportId));
      })
      .finally(() => {
        watching.current = { active: false, reportId: null };
        setRunning(null);
        void reload();
      });
  };
  const cancel = () => {
    const id = running?.reportId;
    if (id) void action.run(() => researchCommands.cancelReport(id));
  };
  const openOne = (id: string) => action.run(async () => setOpenReport(await researchCommands.report(id)));

  return (
    <fieldset class="panel form" data-panel="research-reports">
      <legend>Research reports</legend>
      <div class="field-row">
        <label for="report-query">Topic</label>
        <textarea id="report-query" rows={3} value={query} onInput={(event) => setQuery((event.target as HTMLTextAreaElement).value)} />
      </div>
      <TextField id="report-goal" label="Goal" value={goal} placeholder="optional" onInput={setGoal} />
      <div class="field-row">
        <label for="report-depth">Depth</label>
        <select id="report-depth" value={depth} onChange={(event) => setDepth((event.target as HTMLSelectElement).value)}>
          <option value="quick">Quick (4 iterations)</option>
          <option value="standard">Standard (10 iterations)</option>
          <option value="deep">Deep (20 iterations)</option>
        </select>
      </div>
      <div class="actions">
        <button type="button" disabled={running !== null || !query.trim()} onClick={start}>
          Write report
        </button>
        {running && (
          <button type="button" disabled={!running.reportId} onClick={cancel}>
            Cancel report
          </button>
        )}
      </div>
      <ErrorText text={starting.error} />
      {running && (
        <div class="search-answer" data-field="report-running">
          <ol class="log-lines" data-field="report-steps">
            {running.steps.map((step, i) => (
              <li key={i}>{step}</li>
            ))}
          </ol>
          <Markdown text={running.text} />
        </div>
      )}
      <div class="field-row">
        <label for="report-find">Search reports</label>
        <input
          id="report-find"
          type="search"
          value={find}
          onInput={(event) => setFind((event.target as HTMLInputElement).value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') search();
          }}
        />
      </div>
      <div class="actions">
        <button type="button" disabled={action.busy} onClick={search}>
          {find.trim() ? 'Search' : 'Refresh'}
        </button>
      </div>
      <ErrorText text={action.error} />
      <ErrorText text={listed.error} />
      {reports.length === 0 ? (
        <p class="hint">No reports{find.trim() ? ' match' : ' yet'}.</p>
      ) : (
        <ul class="entry-list" data-field="reports">
          {reports.map((report) => (
            <li key={report.id} data-report={report.id}>
              <button type="button" class="link-button" onClick={() => openOne(report.id)}>
                {report.query}
              </button>{' '}
              <span class="badge">{report.status}</span> <span class="hint">{report.created_at}</span>
            </li>
          ))}
        </ul>
      )}
      {openReport && (
        <ReportOpen
          report={openReport}
          onChanged={() => {
            setOpenReport(null);
            void reload();
          }}
        />
      )}
    </fieldset>
  );
}

export function ResearchTab() {
  return (
    <>
      <ResearchReportsPanel />
      <DeepResearchPanel />
    </>
  );
}
