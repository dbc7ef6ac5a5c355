// The journals of earlier agent runs in the chosen folder: one list of runs, and the events of
// the run picked, in the order they happened.

import { useState } from 'preact/hooks';

import { invoke } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import type { LogEntry } from '../../generated/commands';

// The one text of an event worth a line; the rest of the entry is its kind and turn.
function entryText(entry: LogEntry): string {
  if (entry.type === 'tool_call') return `${entry.toolName ?? ''} ${entry.toolArgs ?? ''}`.trim();
  if (entry.type === 'tool_result') return `${entry.toolName ?? ''}: ${entry.toolResult ?? ''}`;
  if (entry.type === 'git_checkpoint') return entry.gitCommit ?? '';
  return entry.userPrompt ?? entry.finalMessage ?? entry.reasoning ?? entry.model ?? '';
}

export function SessionLogsPanel({ folder }: { folder: string }) {
  const [sessions, setSessions] = useState<string[] | null>(null);
  const [shown, setShown] = useState<{ id: string; entries: LogEntry[] } | null>(null);
  const action = useAction();
  const list = () =>
    action.run(async () => {
      if (!folder.trim()) throw new Error('Choose a project folder first.');
      setShown(null);
      setSessions(await invoke('list_session_logs', { sandboxPath: folder.trim() }));
    });
  const open = (id: string) =>
    action.run(async () => {
      setShown({ id, entries: await invoke('get_session_logs', { sandboxPath: folder.trim(), sessionId: id }) });
    });
  return (
    <details data-agent-session-logs>
      <summary>Earlier runs in this folder</summary>
      <button onClick={list} disabled={action.busy}>List runs</button>
      <ErrorText text={action.error} />
      {sessions && sessions.length === 0 && <p class="muted">No run has left a journal here.</p>}
      {sessions && sessions.length > 0 && (
        <ul data-session-list>
          {sessions.map((id) => (
            <li key={id}>
              <button class={shown?.id === id ? 'selected' : ''} onClick={() => open(id)} disabled={action.busy}>
                {id}
              </button>
            </li>
          ))}
        </ul>
      )}
      {shown && (
        <ol data-session-entries={shown.id}>
          {shown.entries.map((entry, index) => (
            <li key={index} class={entry.type === 'error' ? 'error' : ''} data-entry-type={entry.type}>
              <span class="muted">{entry.ts} · turn {entry.turn} · {entry.type}</span> {entryText(entry)}
            </li>
          ))}
        </ol>
      )}
    </details>
  );
}
