// SSH terminals to cloud machines, beside the local ones: one tab per session on its own
// emulator screen that follows the size of its frame; a tab closes with or without deleting
// the machine's SSH keys.

import { useEffect, useRef, useState } from 'preact/hooks';

import { errorText } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { sshCommands } from './compute_commands';
import { type OpenSsh, closeSsh, onSshChange, openSshSessions } from './ssh_sessions';
import { createScreen } from './xterm_view';
import { orderedInput } from './ordered_input';

function useSshSessions(): OpenSsh[] {
  const [list, setList] = useState(openSshSessions);
  useEffect(() => onSshChange(() => setList(openSshSessions())), []);
  return list;
}

function SshScreen({ session, onError }: { session: OpenSsh; onError: (text: string) => void }) {
  const frame = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = frame.current;
    if (!element) return;
    const id = session.info.id;
    const screen = createScreen(element, orderedInput((data) => sshCommands.send(id, data),
      (failure) => onError(errorText(failure))));
    screen.write(session.output);
    const follow = (text: string) => screen.write(text);
    session.listeners.add(follow);
    let last = '';
    const resize = () => {
      const { rows, cols } = screen.fit();
      const size = `${cols}x${rows}`;
      if (rows < 1 || cols < 1 || size === last) return;
      last = size;
      sshCommands.resize(id, cols, rows).catch((failure) => onError(errorText(failure)));
    };
    resize();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(resize);
    observer?.observe(element);
    screen.focus();
    return () => {
      observer?.disconnect();
      session.listeners.delete(follow);
      screen.dispose();
    };
  }, [session]);
  return <div class="terminal-screen" ref={frame} data-ssh-screen={session.info.id} />;
}

function SshTab(props: { session: OpenSsh; active: boolean; onSelect: () => void; onClosed: () => void }) {
  const { info } = props.session;
  const [closing, setClosing] = useState(false);
  const [deleteKeys, setDeleteKeys] = useState(false);
  const action = useAction();
  const close = () =>
    action.run(async () => {
      await closeSsh(info.id, deleteKeys);
      props.onClosed();
    });
  const label = info.name === '' ? info.instanceId : info.name;
  return (
    <li class={props.active ? 'terminal-tab active' : 'terminal-tab'} data-ssh-tab={info.id}>
      <button class="terminal-tab-name" aria-pressed={props.active} onClick={props.onSelect}>
        {label}
      </button>
      {closing ? (
        <div class="confirm" role="group" aria-label={`Close ${label}`}>
          <label class="check">
            <input
              type="checkbox"
              checked={deleteKeys}
              onChange={(event) => setDeleteKeys((event.target as HTMLInputElement).checked)}
            />
            <span>Also delete this machine's SSH keys</span>
          </label>
          <button class="danger" disabled={action.busy} onClick={() => void close()}>
            Close session
          </button>
          <button onClick={() => setClosing(false)}>Keep open</button>
        </div>
      ) : (
        <button aria-label={`Close ${label}`} title="Close" onClick={() => setClosing(true)}>
          Close
        </button>
      )}
      <ErrorText text={action.error} />
    </li>
  );
}

export function SshTabsPanel() {
  const sessions = useSshSessions();
  const [active, setActive] = useState<string | null>(null);
  const [screenError, setScreenError] = useState<string | null>(null);
  const shown = sessions.find((s) => s.info.id === active) ?? sessions[sessions.length - 1] ?? null;
  return (
    <fieldset class="panel" data-panel="ssh-sessions">
      <legend>SSH sessions</legend>
      <ul class="terminal-tabs" role="tablist">
        {sessions.map((session) => (
          <SshTab
            key={session.info.id}
            session={session}
            active={session === shown}
            onSelect={() => setActive(session.info.id)}
            onClosed={() => setActive(null)}
          />
        ))}
      </ul>
      <ErrorText text={screenError} />
      {shown ? (
        <SshScreen key={shown.info.id} session={shown} onError={setScreenError} />
      ) : (
        <p class="muted">No SSH session open. Open one from a running machine under Cloud machines.</p>
      )}
    </fieldset>
  );
}
