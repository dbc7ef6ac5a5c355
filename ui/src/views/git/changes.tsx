import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import { errorText } from '../../bridge';
import { ConfirmDelete } from '../../controls/confirm_delete';
import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { makeSessionStore } from '../../stores/chat_session';
import type { EnhancedStatus, GitCommands, MergeProgress, SyncStatus } from './commands';
import { commitFailureText } from './identity';
import { PathText } from '../../controls/path_text';

export { NO_IDENTITY, commitFailureText } from './identity';

// Where a file's changes are now: a shown diff follows its file from unstaged to staged, and
// closes once nothing of it is left to show.
function sideOf(status: EnhancedStatus, path: string, staged: boolean): boolean | null {
  const inStaged = status.staged.some((f) => f.path === path);
  const inUnstaged = status.unstaged.some((f) => f.path === path) || status.untracked.includes(path);
  if (staged ? inStaged : inUnstaged) return staged;
  if (inStaged) return true;
  if (inUnstaged) return false;
  return null;
}

interface Snapshot {
  status: EnhancedStatus;
  sync: SyncStatus;
  merge: MergeProgress;
}

// The commit message typed for each repository, kept when the user leaves the page (the hint
// beside a failed commit sends them away to set their identity) until a commit takes it.
export const commitDrafts = makeSessionStore(() => ({ messages: {} as Record<string, string> }));

function useCommitDraft(repo: string): [string, (message: string) => void] {
  const [messages, setMessages] = commitDrafts.use('messages');
  return [messages[repo] ?? '', (message: string) => setMessages((all) => ({ ...all, [repo]: message }))];
}

// Staged, unstaged and untracked files with their diffs, the commit form and the upstream sync.
export function ChangesPanel({ git, repo }: { git: GitCommands; repo: string }) {
  const load = useCallback(
    async (): Promise<Snapshot> => ({ status: await git.status(), sync: await git.sync(), merge: await git.merge() }),
    [git],
  );
  const snapshot = useLoaded(load);
  const [diff, setDiff] = useState<{ path: string; staged: boolean; text: string } | null>(null);
  const [message, setMessage] = useCommitDraft(repo);
  const [note, setNote] = useState<string | null>(null);
  const [commitError, setCommitError] = useState<{ shown: string; text: string } | null>(null);
  // Discard and Delete throw work away that git cannot give back: each asks first, naming its files.
  const [throwing, setThrowing] = useState<{ action: 'Discard' | 'Delete'; paths: string[] } | null>(null);
  const act = useAction();
  const shownDiff = useRef(diff);
  shownDiff.current = diff;

  // Every new status (after Stage, Unstage, Commit, Discard, a pull) redraws the diff shown.
  const status = snapshot.value?.status;
  useEffect(() => {
    const shown = shownDiff.current;
    if (!status || !shown) return;
    const staged = sideOf(status, shown.path, shown.staged);
    if (staged === null) {
      setDiff(null);
      return;
    }
    let current = true;
    git.fileDiff(shown.path, staged).then(
      (text) => {
        if (current && shownDiff.current?.path === shown.path) setDiff({ path: shown.path, staged, text });
      },
      () => {
        if (current && shownDiff.current?.path === shown.path) setDiff(null);
      },
    );
    return () => {
      current = false;
    };
  }, [status, git]);

  const run = (work: () => Promise<unknown>) =>
    act.run(async () => {
      setNote(null);
      await work();
      await snapshot.reload();
    });
  const show = (path: string, staged: boolean) =>
    act.run(async () => setDiff({ path, staged, text: await git.fileDiff(path, staged) }));
  // A failed commit is told beside its button, where the user is looking.
  const commit = () =>
    act.run(async () => {
      setNote(null);
      setCommitError(null);
      let result;
      try {
        result = await git.commit(message);
      } catch (failure) {
        const text = errorText(failure);
        setCommitError({ shown: commitFailureText(text), text });
        return;
      }
      if (!result.success) {
        setCommitError({ shown: commitFailureText(result.message), text: result.message });
        await snapshot.reload();
        return;
      }
      setMessage('');
      setNote(`Committed ${result.shortSha ?? ''}`.trim());
      await snapshot.reload();
    });
  const say = (work: () => Promise<string>) =>
    run(async () => {
      const text = await work();
      setNote(text || 'Done');
    });

  const s = snapshot.value;
  return (
    <div class="git-changes">
      <ErrorText text={snapshot.error ?? act.error} />
      {s?.merge.inProgress && (
        <div class="card banner" data-git-operation>
          <p>
            {s.merge.operationType === 'rebase'
              ? `Rebase in progress: step ${s.merge.currentStep} of ${s.merge.totalSteps}`
              : s.merge.operationType === 'cherry-pick'
                ? 'Cherry-pick in progress'
                : s.merge.operationType === 'revert'
                  ? 'Revert in progress'
                  : 'Merge in progress'}
          </p>
          {s.merge.operationType === 'rebase' && (
            <span class="buttons">
              <button onClick={() => void say(git.rebaseContinue)} disabled={act.busy}>
                Continue
              </button>
              <button onClick={() => void say(git.rebaseAbort)} disabled={act.busy}>
                Abort
              </button>
            </span>
          )}
        </div>
      )}
      {s && (
        <div class="card" data-git-sync>
          <p>
            <strong data-git-branch>{s.status.branch || s.sync.localBranch}</strong>
            {s.sync.remoteBranch ? (
              <span class="muted">
                {' '}
                → {s.sync.remoteBranch} · <span data-git-ahead>{s.sync.ahead}</span> ahead ·{' '}
                <span data-git-behind>{s.sync.behind}</span> behind
                {s.sync.diverged && ' · diverged'} · fetched {s.sync.lastFetch}
              </span>
            ) : (
              <span class="muted"> · no upstream</span>
            )}
          </p>
          <span class="buttons">
            <button
              onClick={() =>
                void run(async () => {
                  const pushed = await git.push();
                  if (!pushed.success) throw new Error(pushed.message);
                  setNote(pushed.message);
                })
              }
              disabled={act.busy}
            >
              Push
            </button>
            <button onClick={() => void say(git.pull)} disabled={act.busy}>
              Pull
            </button>
            <button onClick={() => void say(() => git.fetch(true))} disabled={act.busy}>
              Fetch
            </button>
          </span>
          {s.sync.remoteCommits.length > 0 && (
            <CommitList title="Incoming" commits={s.sync.remoteCommits} />
          )}
          {s.sync.localCommits.length > 0 && <CommitList title="Outgoing" commits={s.sync.localCommits} />}
        </div>
      )}
      {note && (
        <p class="muted" data-git-note>
          {note}
        </p>
      )}
      {s && (
        <div class="card" data-git-files>
          {throwing && (
            <ConfirmDelete
              label={`${throwing.action} ${throwing.paths.join(', ')}`}
              question={
                throwing.action === 'Discard'
                  ? `Discard the changes to ${throwing.paths.join(', ')}? They cannot be brought back.`
                  : `Delete the untracked ${throwing.paths.length === 1 ? 'file' : 'files'} ${throwing.paths.join(', ')}? ${throwing.paths.length === 1 ? 'It' : 'They'} cannot be brought back.`
              }
              action={throwing.action}
              busy={act.busy}
              onDelete={() => {
                const paths = throwing.paths;
                setThrowing(null);
                void run(() => git.discard(paths));
              }}
              onKeep={() => setThrowing(null)}
            />
          )}
          {s.status.conflictedFiles.length > 0 && (
            <FileGroup title="Conflicts" kind="conflict" files={s.status.conflictedFiles.map((path) => ({ path, status: 'U' }))} />
          )}
          <FileGroup
            title="Staged"
            kind="staged"
            files={s.status.staged}
            onDiff={(p) => void show(p, true)}
            actions={[{ label: 'Unstage', act: (p) => void run(() => git.unstage([p])) }]}
            all={{ label: 'Unstage all', act: (ps) => void run(() => git.unstage(ps)) }}
          />
          <FileGroup
            title="Unstaged"
            kind="unstaged"
            files={s.status.unstaged}
            onDiff={(p) => void show(p, false)}
            actions={[
              { label: 'Stage', act: (p) => void run(() => git.stage([p])) },
              { label: 'Discard', act: (p) => setThrowing({ action: 'Discard', paths: [p] }) },
            ]}
            all={{ label: 'Stage all', act: (ps) => void run(() => git.stage(ps)) }}
          />
          <FileGroup
            title="Untracked"
            kind="untracked"
            files={s.status.untracked.map((path) => ({ path, status: '?' }))}
            onDiff={(p) => void show(p, false)}
            actions={[
              { label: 'Stage', act: (p) => void run(() => git.stage([p])) },
              { label: 'Delete', act: (p) => setThrowing({ action: 'Delete', paths: [p] }) },
            ]}
            all={{ label: 'Stage all', act: (ps) => void run(() => git.stage(ps)) }}
          />
          <form
            class="git-commit"
            onSubmit={(event) => {
              event.preventDefault();
              void commit();
            }}
          >
            <label for="git-message">Commit message</label>
            <textarea
              id="git-message"
              rows={3}
              value={message}
              onInput={(event) => setMessage((event.target as HTMLTextAreaElement).value)}
            />
            <button type="submit" disabled={act.busy || !message.trim() || s.status.staged.length === 0}>
              Commit
            </button>
            {commitError && (
              <p class="error" role="alert" data-commit-error title={commitError.text}>
                {commitError.shown}
              </p>
            )}
          </form>
        </div>
      )}
      {diff && (
        <DiffView title={`${diff.staged ? 'Staged' : 'Unstaged'}: ${diff.path}`} text={diff.text} onClose={() => setDiff(null)} />
      )}
    </div>
  );
}

interface FileAction {
  label: string;
  act: (path: string) => void;
}

function FileGroup(props: {
  title: string;
  kind: string;
  files: { path: string; status: string }[];
  onDiff?: (path: string) => void;
  actions?: FileAction[];
  all?: { label: string; act: (paths: string[]) => void };
}) {
  return (
    <div class="git-file-group" data-git-group={props.kind}>
      <h3>
        {props.title} <span class="muted">({props.files.length})</span>
        {props.all && props.files.length > 1 && (
          <button class="small" onClick={() => props.all?.act(props.files.map((f) => f.path))}>
            {props.all.label}
          </button>
        )}
      </h3>
      <ul class="git-files">
        {props.files.map((file) => (
          <li key={`${props.kind}:${file.path}`} data-git-file={file.path}>
            <span class="badge">{file.status}</span>
            {props.onDiff ? (
              <button class="link" onClick={() => props.onDiff?.(file.path)}>
                <PathText path={file.path} />
              </button>
            ) : (
              <PathText path={file.path} />
            )}
            {props.actions?.map((a) => (
              <button key={a.label} class="small" onClick={() => a.act(file.path)}>
                {a.label}
              </button>
            ))}
          </li>
        ))}
      </ul>
    </div>
  );
}

function CommitList({ title, commits }: { title: string; commits: { shortSha: string; message: string; author: string }[] }) {
  return (
    <div class="git-commit-list">
      <h3>{title}</h3>
      <ul>
        {commits.map((c) => (
          <li key={c.shortSha}>
            <code>{c.shortSha}</code> {c.message} <span class="muted">{c.author}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

// A patch with its added and removed lines marked.
export function DiffView({ title, text, onClose }: { title: string; text: string; onClose?: () => void }) {
  return (
    <div class="card git-diff" data-git-diff>
      <h3>
        {title}
        {onClose && (
          <button class="small" onClick={onClose}>
            Close
          </button>
        )}
      </h3>
      {text ? (
        <pre>
          {text.split('\n').map((line, i) => (
            <div key={i} class={lineClass(line)}>
              {line || ' '}
            </div>
          ))}
        </pre>
      ) : (
        <p class="muted">No changes.</p>
      )}
    </div>
  );
}

function lineClass(line: string): string {
  if (line.startsWith('+++') || line.startsWith('---')) return 'diff-file';
  if (line.startsWith('@@')) return 'diff-hunk';
  if (line.startsWith('+')) return 'diff-add';
  if (line.startsWith('-')) return 'diff-del';
  return '';
}
