// The Research tab of mission control: a prompt becomes a Markdown document through a planner, a
// searcher, parallel synthesis workers and a writer. The phases show as they pass with their
// activity and costs; the finished document can be changed by chat or by hand, a phase run
// again, the whole run retried, or the session deleted.
import { useCallback, useEffect, useState } from 'preact/hooks';

import { type AnswerOf, invoke, listen } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { readableDate } from '../../controls/dates';
import { UnconfinedNotice, useUnconfinedConsent } from '../../controls/unconfined_consent';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { InlineMarkdown, Markdown } from '../../controls/markdown';
import { MarkedText } from '../../controls/marked_text';
import { type ResearchLive, emptyResearchLive, foldResearchEvent, isToolLine } from './research_live';
import { counted } from '../../controls/plural';
import { missionControlSession } from './session';

export type ResearchSession = AnswerOf<'mc_list_research'>[number];
type ModelOption = AnswerOf<'mc_get_models'>[number];

const PHASES = ['planning', 'searching', 'synthesizing', 'writing'] as const;
const RUNNING = new Set<string>(PHASES);
const money = (value: number) => `$${value.toFixed(4)}`;

export function ResearchTab({ models }: { models: ModelOption[] }) {
  const sessions = useLoaded(useCallback(() => invoke('mc_list_research'), []));
  const [openId, setOpenId] = missionControlSession.use('researchId');
  const [creating, setCreating] = useState(false);

  useEffect(
    () =>
      listen('mission-control-event', (event) => {
        if (event.type === 'research_completed' || event.type === 'research_phase_change') void sessions.reload();
      }),
    [sessions.reload],
  );

  return (
    <div class="research-tab" data-research-tab>
      <ErrorText text={sessions.error} />
      <span class="buttons">
        <button type="button" onClick={() => setCreating(!creating)}>{creating ? 'Close the form' : 'New research'}</button>
        <button type="button" onClick={() => void sessions.reload()}>Refresh</button>
      </span>
      {creating && (
        <CreateResearch models={models} onCreated={(session) => {
          setCreating(false);
          setOpenId(session.id);
          void sessions.reload();
        }} />
      )}
      <ul class="mission-list" data-research-list>
        {sessions.value?.length === 0 && <li class="muted">No research yet.</li>}
        {(sessions.value ?? []).map((session) => (
          <li key={session.id} data-research={session.id} class={openId === session.id ? 'selected' : ''}>
            <button type="button" class="link" onClick={() => setOpenId(session.id)}>
              <strong>{session.title}</strong>
            </button>{' '}
            <span class="badge">{session.status}</span>{' '}
            <span class="muted">{counted(session.numWorkers, 'worker')} · {money(session.totalCost)} · {readableDate(session.createdAt)}</span>
          </li>
        ))}
      </ul>
      {openId && (
        <ResearchDetail
          key={openId}
          session={(sessions.value ?? []).find((s) => s.id === openId) ?? null}
          id={openId}
          onChanged={() => void sessions.reload()}
          onGone={() => {
            setOpenId(null);
            void sessions.reload();
          }}
        />
      )}
    </div>
  );
}

function CreateResearch({ models, onCreated }: { models: ModelOption[]; onCreated: (session: ResearchSession) => void }) {
  const [prompt, setPrompt] = useState('');
  const [searchModel, setSearchModel] = useState('');
  const [synthesisModel, setSynthesisModel] = useState('');
  const [workers, setWorkers] = useState(3);
  const act = useAction();
  const consent = useUnconfinedConsent();
  const first = models[0]?.id ?? '';
  const select = (id: string, label: string, value: string, onChange: (value: string) => void) => (
    <div class="field-row">
      <label for={id}>{label}</label>
      <select id={id} value={value || first} onChange={(e) => onChange((e.target as HTMLSelectElement).value)}>
        {models.map((m) => <option key={m.id} value={m.id}>{m.label}</option>)}
      </select>
    </div>
  );
  return (
    <form class="card research-create" data-research-create onSubmit={(event) => {
      event.preventDefault();
      void act.run(async () => {
        const session = await invoke('mc_create_research', {
          prompt: prompt.trim(), searchModel: searchModel || first, synthesisModel: synthesisModel || first, numWorkers: workers,
          ...consent.fields,
        });
        onCreated(session);
      });
    }}>
      <div class="field-row">
        <label for="rs-prompt">What to research</label>
        <textarea id="rs-prompt" rows={4} value={prompt} onInput={(e) => setPrompt((e.target as HTMLTextAreaElement).value)} />
      </div>
      {select('rs-search-model', 'Search model', searchModel, setSearchModel)}
      {select('rs-synthesis-model', 'Synthesis model', synthesisModel, setSynthesisModel)}
      <div class="field-row">
        <label for="rs-workers">Synthesis workers</label>
        <input id="rs-workers" type="number" min={1} value={workers}
          onInput={(e) => setWorkers(Math.max(1, Number((e.target as HTMLInputElement).value) || 1))} />
      </div>
      <UnconfinedNotice consent={consent} commands="the researchers' commands" run="this research" />
      <ErrorText text={act.error} />
      <span class="buttons">
        <button type="submit" disabled={act.busy || !prompt.trim() || consent.blocked}>
          {act.busy ? 'Starting…' : 'Start research'}
        </button>
      </span>
    </form>
  );
}

function ResearchDetail({ id, session, onChanged, onGone }: {
  id: string; session: ResearchSession | null; onChanged: () => void; onGone: () => void;
}) {
  const [live, setLive] = useState<ResearchLive>(emptyResearchLive());
  const [phase, setPhase] = useState<string>('writing');
  const [editing, setEditing] = useState<string | null>(null);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const act = useAction();
  const consent = useUnconfinedConsent();

  useEffect(
    () =>
      listen('mission-control-event', (event) => {
        setLive((current) => foldResearchEvent(current, id, event));
        if (event.type === 'research_completed' && event.sessionId === id) onChanged();
      }),
    [id, onChanged],
  );

  if (!session) return <p class="muted">Loading the research…</p>;
  const status = live.phase ?? session.status;
  const running = RUNNING.has(status) && !live.finished;
  const document = live.document ?? session.document;
  const findings = live.activity.filter((line) => line.startsWith('← [search]'));
  const run = (work: () => Promise<unknown>) => act.run(async () => {
    await work();
    setLive(emptyResearchLive());
    onChanged();
  });
  // Each run asks again where the researchers would run unconfined.
  const rerun = (work: () => Promise<unknown>) => void run(async () => {
    await work();
    consent.setAccepted(false);
  });

  return (
    <div class="card research-detail" data-research-detail={id}>
      <h3>{session.title}</h3>
      <p class="muted" data-research-summary>
        <span class="badge" data-research-status>{status}</span> · search {session.searchModel} · synthesis{' '}
        {session.synthesisModel} · {counted(session.numWorkers, 'worker')} · total {money(live.totalCost ?? session.totalCost)}
      </p>
      <p class="mission-goal">{session.prompt}</p>
      <ol class="research-phases" data-research-phases>
        {PHASES.map((name, index) => {
          const current = PHASES.indexOf(status as (typeof PHASES)[number]);
          const passed = status === 'editing' || status === 'completed' || (current >= 0 && index < current) ||
            (status === 'stopped' && live.phases.includes(name));
          const state = status === name ? 'running' : passed ? 'done' : 'waiting';
          return <li key={name} data-research-phase={name} data-state={state}>{name} <span class="badge">{state}</span></li>;
        })}
      </ol>
      {live.artifacts && (
        <p class="muted" data-research-artifacts>
          On disk: {Object.entries(live.artifacts).filter(([, there]) => there).map(([name]) => name).join(', ') || 'nothing'}
        </p>
      )}
      <UnconfinedNotice consent={consent} commands="the researchers' commands" run="this research" />
      <ErrorText text={act.error} />
      <span class="buttons">
        <select aria-label="Phase to run again" value={phase} onChange={(e) => setPhase((e.target as HTMLSelectElement).value)}>
          {PHASES.map((name) => <option key={name} value={name}>{name}</option>)}
        </select>
        <button type="button" disabled={act.busy || running || consent.blocked}
          onClick={() => rerun(() => invoke('mc_run_phase', { id, phase, ...consent.fields }))}>
          Run this phase again
        </button>
        <button type="button" disabled={act.busy || running || consent.blocked}
          onClick={() => rerun(() => invoke('mc_retry_research', { id, ...consent.fields }))}>
          Retry from the start
        </button>
        {confirmDelete ? (
          <span class="confirm" role="group" aria-label="Confirm deletion" data-research-confirm>
            Delete this research with its plan, findings and document?{' '}
            <button type="button" disabled={act.busy} onClick={() => void act.run(async () => {
              setConfirmDelete(false);
              await invoke('mc_delete_research', { id });
              onGone();
            })}>Delete</button>
            <button type="button" onClick={() => setConfirmDelete(false)}>Keep</button>
          </span>
        ) : (
          <button type="button" disabled={act.busy} onClick={() => setConfirmDelete(true)}>Delete</button>
        )}
      </span>

      {live.activity.length > 0 && (
        <details class="research-activity" open={running} data-research-activity>
          <summary>Activity ({live.activity.length})</summary>
          <ol class="mission-stream research-activity-lines">
            {live.activity.map((line, index) => (
              <li key={index}>
                {isToolLine(line) ? <MarkedText text={line} /> : <InlineMarkdown text={line} />}
              </li>
            ))}
          </ol>
        </details>
      )}
      {findings.length > 0 && (
        <details class="research-findings" data-research-findings>
          <summary>Findings ({findings.length})</summary>
          <ul>{findings.map((line, index) => <li key={index}><MarkedText text={line.slice('← [search] '.length)} /></li>)}</ul>
        </details>
      )}

      <div class="research-document-pane">
        <div class="research-document" data-research-document>
          <h4>Document</h4>
          {editing === null ? (
            <>
              {document ? <Markdown text={document} /> : <p class="muted">No document yet.</p>}
              <span class="buttons">
                <button type="button" disabled={running} onClick={() => setEditing(document)}>Edit by hand</button>
              </span>
            </>
          ) : (
            <form onSubmit={(event) => {
              event.preventDefault();
              void act.run(async () => {
                await invoke('mc_save_document', { id, document: editing });
                setLive({ ...live, document: editing });
                setEditing(null);
                onChanged();
              });
            }}>
              <textarea aria-label="Document text" rows={20} spellcheck={false} value={editing}
                onInput={(e) => setEditing((e.target as HTMLTextAreaElement).value)} />
              <span class="buttons">
                <button type="submit" disabled={act.busy}>Save the document</button>
                <button type="button" onClick={() => setEditing(null)}>Discard</button>
              </span>
            </form>
          )}
        </div>
        <ResearchChat id={id} disabled={running || consent.blocked} consent={consent.fields} onAnswered={onChanged} />
      </div>
    </div>
  );
}

function ResearchChat({ id, disabled, consent, onAnswered }: {
  id: string; disabled: boolean; consent: { allowUnconfined?: boolean }; onAnswered: () => void;
}) {
  const [message, setMessage] = useState('');
  const [answers, setAnswers] = useState<{ message: string; answer: string }[]>([]);
  const act = useAction();
  return (
    <form class="card research-chat" data-research-chat onSubmit={(event) => {
      event.preventDefault();
      void act.run(async () => {
        const sent = message.trim();
        const answer = await invoke('mc_chat_researcher', { id, message: sent, ...consent });
        setAnswers([...answers, { message: sent, answer }]);
        setMessage('');
        onAnswered();
      });
    }}>
      <h4>Change the document by chat</h4>
      {answers.map((entry, index) => (
        <div key={index} class="chat-turn">
          <p><strong>You:</strong> {entry.message}</p>
          <div><strong>Researcher:</strong> <Markdown text={entry.answer} /></div>
        </div>
      ))}
      <textarea aria-label="Message to the researcher" rows={2} value={message}
        onInput={(e) => setMessage((e.target as HTMLTextAreaElement).value)} />
      <ErrorText text={act.error} />
      <span class="buttons">
        <button type="submit" disabled={disabled || act.busy || !message.trim()}>{act.busy ? 'Working…' : 'Send'}</button>
      </span>
    </form>
  );
}
