import { useCallback, useState } from 'preact/hooks';

import { CheckField } from '../../controls/check_field';
import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import type { GitCommands } from './commands';

// Local and remote-tracking branches: switch, create, rename and delete; and the remotes.
export function BranchesPanel({ git }: { git: GitCommands }) {
  const branches = useLoaded(git.branches);
  const remotes = useLoaded(git.remotes);
  const [name, setName] = useState('');
  const [start, setStart] = useState('');
  const [renaming, setRenaming] = useState<{ from: string; to: string } | null>(null);
  const [force, setForce] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const act = useAction();

  const change = useCallback(
    (work: () => Promise<string>) =>
      act.run(async () => {
        setNote(await work());
        await branches.reload();
      }),
    [branches.reload],
  );

  return (
    <div class="git-branches">
      <ErrorText text={branches.error ?? act.error} />
      {note && (
        <p class="muted" data-git-note>
          {note}
        </p>
      )}
      <div class="card">
        <h3>Branches</h3>
        <CheckField id="git-force-delete" label="Delete unmerged branches too" checked={force} onChange={setForce} />
        <ul class="git-branch-list">
          {branches.value?.map((b) => (
            <li key={`${b.isRemote}:${b.name}`} data-git-branch-row={b.name}>
              {b.isCurrent ? <strong>● {b.name}</strong> : <span>{b.name}</span>}
              {b.isRemote && <span class="badge">remote</span>}
              {!b.isCurrent && !b.isRemote && (
                <>
                  <button class="small" onClick={() => void change(() => git.checkout(b.name))}>
                    Switch
                  </button>
                  <button class="small" onClick={() => void change(() => git.deleteBranch(b.name, force))}>
                    Delete
                  </button>
                </>
              )}
              {b.isRemote && (
                <button
                  class="small"
                  onClick={() => void change(() => git.createBranch(b.name.split('/').slice(1).join('/'), b.name))}
                >
                  Check out as local
                </button>
              )}
              {!b.isRemote && (
                <button class="small" onClick={() => setRenaming({ from: b.name, to: b.name })}>
                  Rename
                </button>
              )}
            </li>
          ))}
        </ul>
        {renaming && (
          <form
            onSubmit={(event) => {
              event.preventDefault();
              void change(() => git.renameBranch(renaming.from, renaming.to)).then(() => setRenaming(null));
            }}
          >
            <TextField
              id="git-rename"
              label={`Rename ${renaming.from}`}
              value={renaming.to}
              onInput={(to) => setRenaming({ ...renaming, to })}
            />
            <button type="submit" disabled={act.busy || !renaming.to.trim()}>
              Rename
            </button>
          </form>
        )}
      </div>
      <form
        class="card"
        onSubmit={(event) => {
          event.preventDefault();
          void change(() => git.createBranch(name.trim(), start.trim() ? start.trim() : null)).then(() => setName(''));
        }}
      >
        <h3>New branch</h3>
        <TextField id="git-branch-name" label="Name" value={name} onInput={setName} />
        <TextField id="git-branch-start" label="Start at" value={start} placeholder="HEAD" onInput={setStart} />
        <button type="submit" disabled={act.busy || !name.trim()}>
          Create and switch
        </button>
      </form>
      <div class="card" data-git-remotes>
        <h3>Remotes</h3>
        <ErrorText text={remotes.error} />
        {remotes.value?.length === 0 && <p class="muted">No remotes.</p>}
        <ul>
          {remotes.value?.map((r) => (
            <li key={r.name}>
              <strong>{r.name}</strong> <span class="muted">fetch {r.fetchUrl || '—'} · push {r.pushUrl || '—'}</span>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
