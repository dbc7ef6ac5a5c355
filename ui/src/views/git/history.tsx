import { useCallback, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { DiffView } from './changes';
import type { CommitDetail, GitCommands } from './commands';
import { type GraphRow, layoutGraph } from './graph_layout';
import { readableDate } from '../../controls/dates';
import { PathText } from '../../controls/path_text';

const LANE = 14;
const ROW = 28;
const COLORS = ['#6aa6ff', '#3fb97f', '#e0a13a', '#ef5b5b', '#b57bff', '#3fc4d0'];

// The commit graph over every reference, a commit's details and patches, and the agents' checkpoints.
export function HistoryPanel({ git }: { git: GitCommands }) {
  const [limit, setLimit] = useState(100);
  const graph = useLoaded(useCallback(() => git.graph(limit), [git, limit]));
  const checkpoints = useLoaded(git.checkpoints);
  const [detail, setDetail] = useState<CommitDetail | null>(null);
  const [patch, setPatch] = useState<{ title: string; text: string } | null>(null);
  const [mode, setMode] = useState('mixed');
  const [note, setNote] = useState<string | null>(null);
  const act = useAction();

  const open = (sha: string) =>
    act.run(async () => {
      setPatch(null);
      setDetail(await git.show(sha));
    });
  const filePatch = (sha: string, path: string) =>
    act.run(async () => setPatch({ title: path, text: await git.commitFileDiff(sha, path) }));
  const change = (work: () => Promise<string>) =>
    act.run(async () => {
      setNote(await work());
      await graph.reload();
    });

  const rows = layoutGraph(graph.value ?? []);
  const width = Math.max(1, ...rows.map((r) => Math.max(r.before.length, r.after.length, r.lane + 1))) * LANE + 8;
  return (
    <div class="git-history">
      <ErrorText text={graph.error ?? act.error} />
      {note && <p class="muted">{note}</p>}
      <div class="card git-graph" data-git-graph>
        {rows.length === 0 && graph.value && <p class="muted">No commits yet.</p>}
        <table>
          <tbody>
            {rows.map((row) => (
              <tr
                key={row.commit.sha}
                data-git-commit={row.commit.sha}
                class={detail?.sha === row.commit.sha ? 'selected' : ''}
                onClick={() => void open(row.commit.sha)}
              >
                <td class="lanes">
                  <GraphCell row={row} width={width} />
                </td>
                <td>
                  {row.commit.refs.map((ref) => (
                    <span key={ref} class="badge on">
                      {ref}
                    </span>
                  ))}{' '}
                  {row.commit.message}
                </td>
                <td class="muted">{row.commit.author}</td>
                <td class="muted git-date">
                  <time dateTime={row.commit.date}>{readableDate(row.commit.date)}</time>
                </td>
                <td class="muted">
                  <code>{row.commit.shortSha}</code>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        {graph.value && graph.value.length >= limit && (
          <button class="small" onClick={() => setLimit(limit + 100)}>
            Show more
          </button>
        )}
      </div>

      {detail && (
        <div class="card" data-git-detail>
          <h3>
            <code>{detail.shortSha}</code> {detail.message}
          </h3>
          <p class="muted">
            {detail.author} · {readableDate(detail.date)}
          </p>
          <ul class="git-files">
            {detail.files.map((f) => (
              <li key={f.filePath}>
                <button class="link" onClick={() => void filePatch(detail.sha, f.filePath)}>
                  <PathText path={f.filePath} />
                </button>{' '}
                <span class="diff-add">+{f.additions}</span> <span class="diff-del">−{f.deletions}</span>
              </li>
            ))}
          </ul>
          <span class="buttons">
            <button onClick={() => void change(() => git.cherryPick(detail.sha, false))} disabled={act.busy}>
              Cherry-pick
            </button>
            <select aria-label="Reset mode" value={mode} onChange={(e) => setMode((e.target as HTMLSelectElement).value)}>
              <option value="soft">soft</option>
              <option value="mixed">mixed</option>
              <option value="hard">hard</option>
            </select>
            <button onClick={() => void change(() => git.reset(detail.sha, mode))} disabled={act.busy}>
              Reset here
            </button>
          </span>
        </div>
      )}
      {patch && <DiffView title={patch.title} text={patch.text} onClose={() => setPatch(null)} />}

      <div class="card" data-git-checkpoints>
        <h3>Agent checkpoints</h3>
        <ErrorText text={checkpoints.error} />
        {checkpoints.value?.length === 0 && <p class="muted">No agent session has left a checkpoint here.</p>}
        <ul>
          {checkpoints.value?.map((c) => (
            <li key={`${c.sessionBranch}:${c.sha}`}>
              <button class="link" onClick={() => void open(c.sha)}>
                <code>{c.shortSha}</code> {c.message}
              </button>{' '}
              <span class="muted">
                {c.sessionBranch} · {readableDate(c.date)}
              </span>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}

function GraphCell({ row, width }: { row: GraphRow; width: number }) {
  const x = (lane: number) => lane * LANE + LANE / 2 + 2;
  const mid = ROW / 2;
  const color = (lane: number) => COLORS[lane % COLORS.length];
  return (
    <svg width={width} height={ROW} aria-hidden="true">
      {row.before.map((sha, lane) =>
        sha === null ? null : sha === row.commit.sha ? (
          <line key={`in${lane}`} x1={x(lane)} y1={0} x2={x(row.lane)} y2={mid} stroke={color(lane)} />
        ) : (
          <line key={`in${lane}`} x1={x(lane)} y1={0} x2={x(row.after.indexOf(sha) >= 0 ? row.after.indexOf(sha) : lane)} y2={ROW} stroke={color(lane)} />
        ),
      )}
      {row.parentLanes.map((lane) => (
        <line key={`out${lane}`} x1={x(row.lane)} y1={mid} x2={x(lane)} y2={ROW} stroke={color(lane)} />
      ))}
      <circle cx={x(row.lane)} cy={mid} r={4} fill={color(row.lane)} />
    </svg>
  );
}

