import { useCallback, useMemo } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import type { RouteInfo } from '../../routes';
import { makeSessionStore } from '../../stores/chat_session';
import { BlamePanel } from './blame';
import { BranchesPanel } from './branches';
import { ChangesPanel } from './changes';
import { type RepoSummary, gitCommands, repoCommands } from './commands';
import { ComparePanel, LineCountsPanel } from './compare';
import { GitHubPanel } from './github';
import { HistoryPanel } from './history';
import { RebasePanel } from './rebase';
import { SessionPanel } from './session';
import { StashTagsPanel } from './stash_tags';
import { PathText } from '../../controls/path_text';

const TABS = ['Changes', 'History', 'Branches', 'Stash & tags', 'Rebase', 'Blame', 'Session', 'GitHub'] as const;
type Tab = (typeof TABS)[number];

const LAST_REPO = 'kestrune.git.repo';

// What outlives the page: the open repository and its tab (the path typed is also remembered
// across restarts, in local storage).
export const gitSession = makeSessionStore(() => ({
  typed: globalThis.localStorage?.getItem(LAST_REPO) ?? '',
  repo: null as string | null,
  found: null as RepoSummary[] | null,
  tab: 'Changes' as Tab,
}));

// One repository at a time: pick it by path or from a scan, then work on it tab by tab.
export function GitView({ info }: { info: RouteInfo }) {
  const [typed, setTyped] = gitSession.use('typed');
  const [repo, setRepo] = gitSession.use('repo');
  const [found, setFound] = gitSession.use('found');
  const [tab, setTab] = gitSession.use('tab');
  const picking = useAction();

  const open = (path: string) =>
    picking.run(async () => {
      const trimmed = path.trim();
      if (!(await repoCommands.isRepo(trimmed))) throw new Error(`Not a git repository: ${trimmed}`);
      window.localStorage.setItem(LAST_REPO, trimmed);
      setTyped(trimmed);
      setRepo(trimmed);
    });
  const scan = () => picking.run(async () => setFound(await repoCommands.scan(null)));
  const cloned = useCallback((path: string) => void open(path), []);

  return (
    <section class="view settings git-view">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>

      <form
        class="card"
        data-git-picker
        onSubmit={(event) => {
          event.preventDefault();
          void open(typed);
        }}
      >
        <div class="field-row">
          <label for="git-repo">Repository</label>
          <input
            id="git-repo"
            type="text"
            spellcheck={false}
            autocomplete="off"
            placeholder="/path/to/repository"
            value={typed}
            onInput={(event) => setTyped((event.target as HTMLInputElement).value)}
          />
          <span class="buttons">
            <button type="submit" disabled={picking.busy || !typed.trim()}>
              Open
            </button>
            <button type="button" onClick={() => void scan()} disabled={picking.busy}>
              {picking.busy ? 'Scanning…' : 'Find repositories'}
            </button>
          </span>
        </div>
        <ErrorText text={picking.error} />
        {found && (
          <ul class="git-found" data-git-found>
            {found.length === 0 && <li class="muted">No repository below the usual folders.</li>}
            {found.map((r) => (
              <li key={r.path}>
                <button type="button" class="link" onClick={() => void open(r.path)}>
                  <strong>{r.name}</strong>{' '}
                  <span class="muted">
                    <PathText path={r.path} />
                  </span>{' '}
                  <span class="badge">{r.currentBranch || 'detached'}</span>
                  {r.hasChanges && <span class="badge on">changes</span>}
                </button>
              </li>
            ))}
          </ul>
        )}
      </form>

      <div class="segmented tabs" role="tablist" aria-label="Git">
        {TABS.map((name) => (
          <button
            key={name}
            role="tab"
            aria-selected={tab === name}
            class={tab === name ? 'selected' : ''}
            onClick={() => setTab(name)}
          >
            {name}
          </button>
        ))}
      </div>

      {tab === 'GitHub' ? (
        <GitHubPanel onCloned={cloned} />
      ) : tab === 'Session' ? (
        <SessionPanel key={repo ?? ''} initialPath={repo ?? typed} />
      ) : repo === null ? (
        <p class="muted" data-git-none>
          Open a repository to see its changes, history and branches.
        </p>
      ) : (
        <RepoPanels key={repo} repo={repo} tab={tab} />
      )}
    </section>
  );
}

function RepoPanels({ repo, tab }: { repo: string; tab: Tab }) {
  const git = useMemo(() => gitCommands(repo), [repo]);
  return (
    <div data-git-repo={repo}>
      {tab === 'Changes' && <ChangesPanel git={git} repo={repo} />}
      {tab === 'Changes' && <LineCountsPanel git={git} />}
      {tab === 'History' && <HistoryPanel git={git} />}
      {tab === 'History' && <ComparePanel git={git} />}
      {tab === 'Branches' && <BranchesPanel git={git} />}
      {tab === 'Stash & tags' && <StashTagsPanel git={git} />}
      {tab === 'Rebase' && <RebasePanel git={git} />}
      {tab === 'Blame' && <BlamePanel git={git} />}
    </div>
  );
}
