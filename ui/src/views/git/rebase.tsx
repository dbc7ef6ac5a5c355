import { useCallback, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import type { CommitInfo, GitCommands, RebaseStep } from './commands';

const ACTIONS = ['pick', 'squash', 'fixup', 'drop'];

interface Step extends RebaseStep {
  commit: CommitInfo;
}

// An interactive rebase arranged here: pick a base, then order the commits after it and choose
// what happens to each; git then runs without an editor.
export function RebasePanel({ git }: { git: GitCommands }) {
  const log = useLoaded(useCallback(() => git.log(50), [git]));
  const [base, setBase] = useState<string | null>(null);
  const [steps, setSteps] = useState<Step[]>([]);
  const [note, setNote] = useState<string | null>(null);
  const act = useAction();

  const choose = (sha: string) => {
    const commits = log.value ?? [];
    const at = commits.findIndex((c) => c.sha === sha);
    setBase(sha);
    // The todo list runs oldest first.
    setSteps(commits.slice(0, at).reverse().map((commit) => ({ sha: commit.sha, action: 'pick', commit })));
  };
  const move = (from: number, to: number) => {
    if (to < 0 || to >= steps.length) return;
    const next = [...steps];
    const [step] = next.splice(from, 1);
    next.splice(to, 0, step);
    setSteps(next);
  };
  const run = () =>
    act.run(async () => {
      if (!base) return;
      const result = await git.rebase(
        base,
        steps.map(({ sha, action }) => ({ sha, action })),
      );
      if (!result.success) throw new Error(result.message);
      setNote(result.message || 'Rebased');
      setBase(null);
      setSteps([]);
      await log.reload();
    });

  return (
    <div class="git-rebase">
      <ErrorText text={log.error ?? act.error} />
      {note && <p class="muted">{note}</p>}
      <div class="card">
        <h3>Base commit</h3>
        <select
          aria-label="Base commit"
          value={base ?? ''}
          onChange={(event) => choose((event.target as HTMLSelectElement).value)}
        >
          <option value="" disabled>
            Choose the commit to rebase onto
          </option>
          {log.value?.slice(1).map((c) => (
            <option key={c.sha} value={c.sha}>
              {c.shortSha} {c.message}
            </option>
          ))}
        </select>
      </div>
      {base && (
        <div class="card" data-git-rebase-steps>
          <h3>Steps, oldest first</h3>
          <ol>
            {steps.map((step, i) => (
              <li key={step.sha}>
                <select
                  aria-label={`Action for ${step.commit.shortSha}`}
                  value={step.action}
                  onChange={(event) =>
                    setSteps(steps.map((s, j) => (j === i ? { ...s, action: (event.target as HTMLSelectElement).value } : s)))
                  }
                >
                  {ACTIONS.map((a) => (
                    <option key={a} value={a}>
                      {a}
                    </option>
                  ))}
                </select>{' '}
                <code>{step.commit.shortSha}</code> {step.commit.message}
                <button class="small" aria-label="Move up" onClick={() => move(i, i - 1)}>
                  ↑
                </button>
                <button class="small" aria-label="Move down" onClick={() => move(i, i + 1)}>
                  ↓
                </button>
              </li>
            ))}
          </ol>
          <button onClick={() => void run()} disabled={act.busy || steps.length === 0}>
            {act.busy ? 'Rebasing…' : 'Rebase'}
          </button>
        </div>
      )}
    </div>
  );
}
