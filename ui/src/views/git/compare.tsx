import { useState } from 'preact/hooks';

import type { AnswerOf } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import type { GitCommands } from './commands';
import { PathText } from '../../controls/path_text';

const STATUS_WORD: Record<string, string> = { M: 'changed', S: 'staged', '?': 'untracked' };

// The working tree in numbers: counts of changed, staged and untracked files, and lines per file.
export function LineCountsPanel({ git }: { git: GitCommands }) {
  const [summary, setSummary] = useState<AnswerOf<'git_status'> | null>(null);
  const [files, setFiles] = useState<AnswerOf<'git_diff'> | null>(null);
  const count = useAction();
  const run = () =>
    count.run(async () => {
      setSummary(await git.summary());
      setFiles(await git.lineCounts());
    });
  return (
    <div class="card" data-git-line-counts>
      <h3>Lines changed</h3>
      <button type="button" onClick={() => void run()} disabled={count.busy}>
        {count.busy ? 'Counting…' : 'Count lines'}
      </button>
      <ErrorText text={count.error} />
      {summary && (
        <p data-git-summary>
          {summary.modifiedCount} changed, {summary.stagedCount} staged, {summary.untrackedCount} untracked · {summary.ahead} ahead,{' '}
          {summary.behind} behind
        </p>
      )}
      {files && files.length === 0 && <p class="muted">No changes.</p>}
      {files && files.length > 0 && (
        <table>
          <tbody>
            {files.map((f) => (
              <tr key={`${f.status}${f.filePath}`}>
                <th scope="row">{f.filePath}</th>
                <td>{STATUS_WORD[f.status] ?? f.status}</td>
                <td>+{f.additions}</td>
                <td>−{f.deletions}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

// The files that differ between two commits, branches or tags.
export function ComparePanel({ git }: { git: GitCommands }) {
  const [fromRef, setFrom] = useState('');
  const [toRef, setTo] = useState('HEAD');
  const [files, setFiles] = useState<AnswerOf<'git_changed_files'> | null>(null);
  const compare = useAction();
  return (
    <form
      class="card"
      data-git-compare
      onSubmit={(event) => {
        event.preventDefault();
        void compare.run(async () => setFiles(await git.changedBetween(fromRef.trim(), toRef.trim())));
      }}
    >
      <h3>Compare</h3>
      <TextField id="git-compare-from" label="From" value={fromRef} placeholder="main" onInput={setFrom} />
      <TextField id="git-compare-to" label="To" value={toRef} onInput={setTo} />
      <button type="submit" disabled={compare.busy || !fromRef.trim() || !toRef.trim()}>
        Compare
      </button>
      <ErrorText text={compare.error} />
      {files && files.length === 0 && <p class="muted">No file differs.</p>}
      {files && files.length > 0 && (
        <ul>
          {files.map((f) => (
            <li key={f.path}>
              <span class="badge">{f.status}</span> <PathText path={f.path} />
            </li>
          ))}
        </ul>
      )}
    </form>
  );
}
