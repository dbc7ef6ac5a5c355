// Every terminal open in this run, local and over SSH, each with its recent output read back on
// request (the last hundred lines the session keeps).

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { terminalCommands } from './commands';
import { sshCommands } from './compute_commands';

const RECENT_LINES = 100;

type OpenSession = { kind: 'local' | 'ssh'; id: string; name: string; where: string };

export function OpenSessionsPanel() {
  const [sessions, setSessions] = useState<OpenSession[] | null>(null);
  const [output, setOutput] = useState<{ id: string; text: string } | null>(null);
  const action = useAction();
  const refresh = () =>
    action.run(async () => {
      const [local, ssh] = await Promise.all([terminalCommands.list(), sshCommands.list()]);
      setSessions([
        ...local.map((t) => ({ kind: 'local' as const, id: t.id, name: t.name, where: t.pid === null ? '' : `pid ${t.pid}` })),
        ...ssh.map((s) => ({ kind: 'ssh' as const, id: s.id, name: s.name, where: s.instanceId })),
      ]);
    });
  const show = (session: OpenSession) =>
    action.run(async () => {
      const text = session.kind === 'local'
        ? await terminalCommands.output(session.id, RECENT_LINES)
        : await sshCommands.output(session.id, RECENT_LINES);
      setOutput({ id: session.id, text });
    });

  return (
    <fieldset class="panel" data-panel="open-sessions">
      <legend>Open sessions</legend>
      <div class="row">
        <button type="button" disabled={action.busy} onClick={() => void refresh()}>List open sessions</button>
      </div>
      {sessions && sessions.length === 0 && <p class="muted">No terminal is open.</p>}
      {sessions && sessions.length > 0 && (
        <ul class="open-sessions">
          {sessions.map((s) => (
            <li key={`${s.kind}-${s.id}`} data-session={s.id}>
              <strong>{s.name}</strong> <span class="muted">{s.kind === 'ssh' ? `SSH · ${s.where}` : s.where}</span>{' '}
              <button type="button" disabled={action.busy} onClick={() => void show(s)}>Recent output</button>
              {output?.id === s.id && <pre class="session-output" data-session-output>{output.text || 'No output yet.'}</pre>}
            </li>
          ))}
        </ul>
      )}
      <ErrorText text={action.error} />
    </fieldset>
  );
}
