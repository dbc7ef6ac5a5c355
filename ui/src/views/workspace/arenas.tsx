import { useCallback, useEffect, useState } from 'preact/hooks';

import { type AnswerOf, invoke, listen } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { makeSessionStore } from '../../stores/chat_session';
import { useLoaded } from '../../controls/use_loaded';
import { type ArenaLive, foldEvent } from './arena_live';
import { readableDate } from '../../controls/dates';
import { counted } from '../../controls/plural';
import { PathText } from '../../controls/path_text';
import { Markdown } from '../../controls/markdown';

// Stands for the clean-up in `confirming`; agent ids never take this form.
const CLEANUP = '\u0000cleanup';

export type Arena = AnswerOf<'wt_list_arenas'>[number];
type AgentDiff = AnswerOf<'wt_get_diffs'>[number];
type Activity = AnswerOf<'wt_get_logs'>[number];

interface AgentDraft {
  label: string;
  model: string;
  prompt: string;
}

// What outlives the page: the arena opened and whether the new-arena form is open.
export const arenaSession = makeSessionStore(() => ({
  openId: null as string | null,
  creating: false,
}));

// Competing agents in worktrees of one repository: make an arena, follow its agents live,
// compare their tests, scores and diffs, and merge the winner.
export function ArenasPanel() {
  const arenas = useLoaded(useCallback(() => invoke('wt_list_arenas'), []));
  const [openId, setOpenId] = arenaSession.use('openId');
  const [creating, setCreating] = arenaSession.use('creating');

  useEffect(
    () => listen('worktree-event', (event) => {
      if (event.type === 'arena_completed') void arenas.reload();
    }),
    [arenas.reload],
  );

  return (
    <section class="arenas" data-arenas>
      <h2>Arenas</h2>
      <ErrorText text={arenas.error} />
      <span class="buttons">
        <button type="button" onClick={() => setCreating(!creating)}>
          {creating ? 'Close the form' : 'New arena'}
        </button>
        <button type="button" onClick={() => void arenas.reload()}>
          Refresh
        </button>
      </span>
      {creating && (
        <CreateArena
          onCreated={(arena) => {
            setCreating(false);
            setOpenId(arena.id);
            void arenas.reload();
          }}
        />
      )}
      <ul class="arena-list" data-arena-list>
        {arenas.value?.length === 0 && <li class="muted">No arena yet.</li>}
        {(arenas.value ?? []).map((arena) => (
          <li key={arena.id} data-arena={arena.id} class={openId === arena.id ? 'selected' : ''}>
            <button type="button" class="link" onClick={() => setOpenId(arena.id)}>
              <strong>{arena.title}</strong>
            </button>{' '}
            <span class="badge">{arena.status}</span> <span class="muted">{counted(arena.agents.length, 'agent')} · {readableDate(arena.createdAt)}</span>
          </li>
        ))}
      </ul>
      {openId && (
        <ArenaDetail
          key={openId}
          id={openId}
          onGone={() => {
            setOpenId(null);
            void arenas.reload();
          }}
        />
      )}
    </section>
  );
}

// The new-arena form as the user left it.
export const newArenaForm = makeSessionStore(() => ({
  title: '',
  sourceRepo: '',
  agents: [{ label: 'Agent 1', model: '', prompt: '' }] as AgentDraft[],
  minutes: 5,
  verify: true,
  reviewModel: '',
}));

function CreateArena({ onCreated }: { onCreated: (arena: Arena) => void }) {
  const models = useLoaded(useCallback(() => invoke('wt_get_models'), []));
  // Without bubblewrap the agents' commands run as the user: each arena needs its own consent.
  const confinement = useLoaded(useCallback(() => invoke('wt_get_confinement'), []));
  const unconfined = confinement.value === false;
  const [unconfinedAccepted, setUnconfinedAccepted] = useState(false);
  const [title, setTitle] = newArenaForm.use('title');
  const [sourceRepo, setSourceRepo] = newArenaForm.use('sourceRepo');
  const [agents, setAgents] = newArenaForm.use('agents');
  const [minutes, setMinutes] = newArenaForm.use('minutes');
  const [verify, setVerify] = newArenaForm.use('verify');
  const [reviewModel, setReviewModel] = newArenaForm.use('reviewModel');
  const [asking, setAsking] = useState(false);
  const act = useAction();
  const firstModel = models.value?.[0]?.id ?? '';

  const change = (index: number, part: Partial<AgentDraft>) =>
    setAgents(agents.map((agent, i) => (i === index ? { ...agent, ...part } : agent)));

  const create = (confirmed: boolean) =>
    act.run(async () => {
      const folder = sourceRepo.trim();
      if (!confirmed && !(await invoke('git_is_repo', { path: folder }))) {
        setAsking(true);
        return;
      }
      setAsking(false);
      const arena = await invoke('wt_create_arena', {
        request: {
          title: title.trim() || 'Arena',
          mode: 'race',
          sourceRepo: folder,
          agents: agents.map((a) => ({ label: a.label.trim(), model: a.model || firstModel, prompt: a.prompt })),
          maxDurationSecs: Math.max(1, Math.round(minutes * 60)),
          maxIterations: null,
          maxForcedContinuations: null,
          reviewModel: reviewModel || null,
          enableVerification: verify,
          allowUnconfined: unconfined && unconfinedAccepted,
        },
      });
      // The next arena starts from a fresh form.
      newArenaForm.reset();
      onCreated(arena);
    });

  return (
    <form
      class="card arena-create"
      data-arena-create
      onSubmit={(event) => {
        event.preventDefault();
        void create(false);
      }}
    >
      <div class="field-row">
        <label for="arena-title">Title</label>
        <input id="arena-title" type="text" value={title} onInput={(e) => setTitle((e.target as HTMLInputElement).value)} />
      </div>
      <div class="field-row">
        <label for="arena-repo">Repository</label>
        <input id="arena-repo" type="text" spellcheck={false} placeholder="/path/to/repository" value={sourceRepo}
          onInput={(e) => setSourceRepo((e.target as HTMLInputElement).value)} />
      </div>
      {agents.map((agent, index) => (
        <fieldset key={index} class="arena-agent-draft" data-agent-draft={index}>
          <legend>Agent {index + 1}</legend>
          <input type="text" aria-label={`Label of agent ${index + 1}`} value={agent.label}
            onInput={(e) => change(index, { label: (e.target as HTMLInputElement).value })} />
          <select aria-label={`Model of agent ${index + 1}`} value={agent.model || firstModel}
            onChange={(e) => change(index, { model: (e.target as HTMLSelectElement).value })}>
            {(models.value ?? []).map((m) => (
              <option key={m.id} value={m.id}>{m.label}</option>
            ))}
          </select>
          <textarea aria-label={`Prompt of agent ${index + 1}`} rows={3} value={agent.prompt}
            onInput={(e) => change(index, { prompt: (e.target as HTMLTextAreaElement).value })} />
          {agents.length > 1 && (
            <button type="button" onClick={() => setAgents(agents.filter((_, i) => i !== index))}>Remove</button>
          )}
        </fieldset>
      ))}
      <span class="buttons">
        <button type="button"
          onClick={() => setAgents([...agents, { label: `Agent ${agents.length + 1}`, model: '', prompt: agents[0]?.prompt ?? '' }])}>
          Add an agent
        </button>
      </span>
      <div class="field-row">
        <label for="arena-minutes">Time limit (minutes)</label>
        <input id="arena-minutes" type="number" min={1} value={minutes}
          onInput={(e) => setMinutes(Number((e.target as HTMLInputElement).value) || 1)} />
      </div>
      <div class="field-row">
        <label for="arena-verify">Run the project's tests</label>
        <input id="arena-verify" type="checkbox" checked={verify} onChange={(e) => setVerify((e.target as HTMLInputElement).checked)} />
      </div>
      <div class="field-row">
        <label for="arena-review">Review model</label>
        <select id="arena-review" value={reviewModel} onChange={(e) => setReviewModel((e.target as HTMLSelectElement).value)}>
          <option value="">No review</option>
          {(models.value ?? []).map((m) => (
            <option key={m.id} value={m.id}>{m.label}</option>
          ))}
        </select>
      </div>
      {unconfined && (
        <div class="card warning" data-arena-unconfined>
          <p>
            Bubblewrap is not available on this machine, so the agents' commands run unconfined: they can read and
            change every file your user can, outside the arena's worktrees too.
          </p>
          <label>
            <input type="checkbox" checked={unconfinedAccepted}
              onChange={(e) => setUnconfinedAccepted((e.target as HTMLInputElement).checked)} />{' '}
            Run this arena's agents unconfined
          </label>
        </div>
      )}
      <ErrorText text={act.error ?? models.error} />
      {asking && (
        <div class="card warning" role="alertdialog" data-arena-init>
          <p>{sourceRepo.trim()} is not a git repository. Creating the arena runs `git init` and commits every file in it.</p>
          <button type="button" onClick={() => void create(true)}>Initialise and create</button>
          <button type="button" onClick={() => setAsking(false)}>Cancel</button>
        </div>
      )}
      <span class="buttons">
        <button type="submit"
          disabled={act.busy || !sourceRepo.trim() || agents.some((a) => !a.label.trim() || !a.prompt.trim()) ||
            (unconfined && !unconfinedAccepted)}>
          {act.busy ? 'Creating…' : 'Create arena'}
        </button>
      </span>
    </form>
  );
}

function ArenaDetail({ id, onGone }: { id: string; onGone: () => void }) {
  const arena = useLoaded(useCallback(() => invoke('wt_get_arena', { id }), [id]));
  const [live, setLive] = useState<ArenaLive>({ agents: {}, completed: false });
  const [diffs, setDiffs] = useState<AgentDiff[] | null>(null);
  const [logs, setLogs] = useState<{ agentId: string; entries: Activity[] } | null>(null);
  const [squash, setSquash] = useState(true);
  const [note, setNote] = useState<string | null>(null);
  const act = useAction();

  useEffect(
    () =>
      listen('worktree-event', (event) => {
        setLive((current) => foldEvent(current, id, event));
        if (event.type === 'arena_completed' && event.arenaId === id) void arena.reload();
      }),
    [id, arena.reload],
  );

  // Which lasting action waits for a second click: the clean-up, or an agent's id to accept.
  const [confirming, setConfirming] = useState<string | null>(null);

  const value = arena.value;
  if (!value) return <ErrorText text={arena.error} />;
  const running = value.status === 'running' && !live.completed;

  const run = (work: () => Promise<unknown>) => act.run(async () => {
    await work();
    await arena.reload();
  });

  return (
    <div class="card arena-detail" data-arena-detail={id}>
      <h3>{value.title}</h3>
      <p class="muted">
        {value.sourceRepo} · {value.sourceBranch || 'detached'} · {value.status} · total ${value.totalCost.toFixed(4)}
        {value.winnerAgentId && <> · winner {value.agents.find((a) => a.id === value.winnerAgentId)?.label}</>}
      </p>
      <ErrorText text={act.error} />
      {note && <p class="muted">{note}</p>}
      <span class="buttons">
        <button type="button" disabled={!running || act.busy} onClick={() => void run(() => invoke('wt_cancel_arena', { id }))}>
          Cancel
        </button>
        <button type="button" disabled={act.busy} onClick={() => void act.run(async () => setDiffs(await invoke('wt_get_diffs', { id })))}>
          Show diffs
        </button>
        <label>
          <input type="checkbox" checked={squash} onChange={(e) => setSquash((e.target as HTMLInputElement).checked)} /> Squash
        </label>
        {confirming === CLEANUP ? (
          <span class="confirm" role="group" aria-label="Confirm clean-up" data-arena-confirm="cleanup">
            Remove every worktree and branch of this arena?{' '}
            <button type="button" disabled={act.busy}
              onClick={() => void act.run(async () => {
                setConfirming(null);
                await invoke('wt_cleanup_arena', { id });
                onGone();
              })}>
              Remove
            </button>
            <button type="button" onClick={() => setConfirming(null)}>
              Keep
            </button>
          </span>
        ) : (
          <button type="button" disabled={act.busy} onClick={() => setConfirming(CLEANUP)}>
            Clean up
          </button>
        )}
      </span>
      <div class="arena-columns" data-arena-columns>
        {value.agents.map((agent) => {
          const seen = live.agents[agent.id];
          const status = value.status === 'running' && seen ? seen.status : agent.status;
          const score = agent.review?.score ?? seen?.score ?? null;
          return (
            <div key={agent.id} class="arena-column" data-arena-agent={agent.id}>
              <h4>
                {agent.label} <span class="badge">{status}</span>
              </h4>
              <p class="muted">{agent.model} · {agent.branchName}</p>
              <p data-agent-tests>
                Tests:{' '}
                {seen?.tests ?? (agent.verificationNotRun
                  ? `not run: ${agent.verificationNotRun}`
                  : agent.verificationPassed === undefined || agent.verificationPassed === null
                    ? 'not run'
                    : agent.verificationPassed ? 'passed' : 'failed')}
              </p>
              {score !== null && <p data-agent-score>Score: {score.toFixed(1)} / 10</p>}
              {agent.review && (
                <div class="muted">
                  <Markdown text={agent.review.summary} />
                </div>
              )}
              {agent.error && <p class="error">{agent.error}</p>}
              <p class="muted">${agent.cost.toFixed(4)} · {counted(agent.iterations, 'iteration')} · {counted(agent.filesChanged, 'file')}</p>
              <pre class="arena-stream">{(seen?.lines ?? []).join('\n')}</pre>
              <span class="buttons">
                <button type="button" disabled={act.busy}
                  onClick={() => void act.run(async () => setLogs({ agentId: agent.id, entries: await invoke('wt_get_logs', { arenaId: id, agentId: agent.id }) }))}>
                  Log
                </button>
                {confirming === agent.id ? (
                  <span class="confirm" role="group" aria-label="Confirm winner" data-arena-confirm={agent.id}>
                    {squash ? 'Squash-merge' : 'Merge'} {agent.branchName} into {value.sourceBranch || 'the checked-out branch'}?{' '}
                    <button type="button" disabled={act.busy}
                      onClick={() => void run(async () => {
                        setConfirming(null);
                        setNote(await invoke('wt_accept_winner', { id, agentId: agent.id, squash }));
                      })}>
                      Merge
                    </button>
                    <button type="button" onClick={() => setConfirming(null)}>
                      Keep
                    </button>
                  </span>
                ) : (
                  <button type="button" disabled={act.busy} onClick={() => setConfirming(agent.id)}>
                    Accept as winner
                  </button>
                )}
              </span>
            </div>
          );
        })}
      </div>
      {logs && (
        <div class="arena-log" data-arena-log={logs.agentId}>
          <h4>Activity of {value.agents.find((a) => a.id === logs.agentId)?.label}</h4>
          {logs.entries.length === 0 && <p class="muted">Nothing logged yet.</p>}
          <ol>
            {logs.entries.map((entry) => (
              <li key={entry.id}>
                <span class="badge">{entry.type}</span> {entry.summary}
              </li>
            ))}
          </ol>
        </div>
      )}
      {diffs && (
        <div class="arena-diffs" data-arena-diffs>
          {diffs.length === 0 && <p class="muted">No completed agent to compare.</p>}
          {diffs.map((diff) => (
            <div key={diff.agentId} class="arena-diff" data-arena-diff={diff.agentId}>
              <h4>{diff.agentLabel}</h4>
              <ul>
                {diff.filesChanged.map((file) => (
                  <li key={file.path}>
                    <span class="badge">{file.status}</span> <PathText path={file.path} /> <span class="muted">+{file.additions} −{file.deletions}</span>
                  </li>
                ))}
              </ul>
              <pre class="diff">{diff.diffPatch || diff.diffStat}</pre>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
