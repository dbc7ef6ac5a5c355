import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { type GitHubRepo, githubCommands } from './commands';

// The signed-in user's GitHub repositories, a page at a time, with clone into a local folder.
export function GitHubPanel({ onCloned }: { onCloned: (path: string) => void }) {
  const [repos, setRepos] = useState<GitHubRepo[] | null>(null);
  const [page, setPage] = useState(1);
  const [lookup, setLookup] = useState('');
  const [shown, setShown] = useState<GitHubRepo | null>(null);
  const [cloning, setCloning] = useState<{ url: string; target: string } | null>(null);
  const list = useAction();
  const clone = useAction();
  const one = useAction();
  const [owner, name] = lookup.trim().split('/');

  const load = (next: number) =>
    list.run(async () => {
      setRepos(await githubCommands.list(next));
      setPage(next);
    });

  return (
    <div class="git-github">
      <div class="card" data-github-repos>
        <h3>GitHub repositories</h3>
        <span class="buttons">
          <button onClick={() => void load(1)} disabled={list.busy}>
            {repos ? 'Reload' : 'Load my repositories'}
          </button>
          {repos && page > 1 && (
            <button onClick={() => void load(page - 1)} disabled={list.busy}>
              Previous
            </button>
          )}
          {repos && repos.length === 30 && (
            <button onClick={() => void load(page + 1)} disabled={list.busy}>
              Next
            </button>
          )}
        </span>
        <ErrorText text={list.error} />
        {repos?.length === 0 && <p class="muted">No repositories.</p>}
        <ul>
          {repos?.map((r) => (
            <li key={r.fullName} data-github-repo={r.fullName}>
              <strong>{r.fullName}</strong> {r.isPrivate && <span class="badge">private</span>}
              {r.isFork && <span class="badge">fork</span>} <span class="muted">{r.description}</span>{' '}
              <span class="muted">
                {r.language} · ★ {r.stargazersCount} · pushed {r.pushedAt}
              </span>
              <button class="small" onClick={() => setCloning({ url: r.cloneUrl, target: '' })}>
                Clone…
              </button>
            </li>
          ))}
        </ul>
      </div>
      <form
        class="card"
        data-github-lookup
        onSubmit={(event) => {
          event.preventDefault();
          void one.run(async () => setShown(await githubCommands.info(owner, name)));
        }}
      >
        <h3>One repository</h3>
        <TextField id="github-lookup" label="Owner/name" value={lookup} placeholder="octocat/hello-world" onInput={setLookup} />
        <button type="submit" disabled={one.busy || !owner || !name}>
          Show
        </button>
        <ErrorText text={one.error} />
        {shown && (
          <p data-github-shown>
            <strong>{shown.fullName}</strong> {shown.isPrivate && <span class="badge">private</span>}{' '}
            <span class="muted">{shown.description}</span> <span class="muted">default branch {shown.defaultBranch}</span>{' '}
            <button type="button" class="small" onClick={() => setCloning({ url: shown.cloneUrl, target: '' })}>
              Clone…
            </button>
          </p>
        )}
      </form>
      {cloning && (
        <form
          class="card"
          data-github-clone
          onSubmit={(event) => {
            event.preventDefault();
            void clone
              .run(() => githubCommands.clone(cloning.url, cloning.target.trim()))
              .then((path) => {
                if (typeof path === 'string') {
                  setCloning(null);
                  onCloned(path);
                }
              });
          }}
        >
          <h3>Clone</h3>
          <TextField id="github-clone-url" label="Address" value={cloning.url} onInput={(url) => setCloning({ ...cloning, url })} />
          <TextField
            id="github-clone-target"
            label="Into folder"
            value={cloning.target}
            placeholder="/home/me/code/project"
            onInput={(target) => setCloning({ ...cloning, target })}
          />
          <button type="submit" disabled={clone.busy || !cloning.url.trim() || !cloning.target.trim()}>
            {clone.busy ? 'Cloning…' : 'Clone'}
          </button>
          <ErrorText text={clone.error} />
        </form>
      )}
    </div>
  );
}
