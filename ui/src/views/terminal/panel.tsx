// Local terminals: one tab per shell, each on its own emulator screen that follows the size of
// its frame; tabs can be renamed and closed.

import { useEffect, useRef, useState } from 'preact/hooks';

import { errorText } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { terminalCommands } from './commands';
import {
  type OpenTerminal,
  closeTerminal,
  confirmEndingTerminals,
  onTerminalsChange,
  openTerminals,
  renameTerminal,
  startTerminal,
} from './sessions';
import { createScreen } from './xterm_view';
import { orderedInput } from './ordered_input';

function useTerminals(): OpenTerminal[] {
  const [list, setList] = useState(openTerminals);
  useEffect(() => onTerminalsChange(() => setList(openTerminals())), []);
  return list;
}

function Screen({ session, onError }: { session: OpenTerminal; onError: (text: string) => void }) {
  const frame = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = frame.current;
    if (!element) return;
    const id = session.info.id;
    const screen = createScreen(element, orderedInput((data) => terminalCommands.input(id, data),
      (failure) => onError(errorText(failure))));
    screen.write(session.output);
    const follow = (text: string) => screen.write(text);
    session.listeners.add(follow);
    let last = '';
    const resize = () => {
      const { rows, cols } = screen.fit();
      const size = `${rows}x${cols}`;
      if (rows < 1 || cols < 1 || size === last) return;
      last = size;
      terminalCommands.resize(id, rows, cols).catch((failure) => onError(errorText(failure)));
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
  return <div class="terminal-screen" ref={frame} data-terminal-screen={session.info.id} />;
}

function Tab(props: { session: OpenTerminal; active: boolean; onSelect: () => void; onClosed: () => void }) {
  const { info } = props.session;
  const [renaming, setRenaming] = useState<string | null>(null);
  const action = useAction();
  const rename = (name: string) =>
    action.run(async () => {
      await renameTerminal(info.id, name);
      setRenaming(null);
    });
  // A program running there (vim, a build) ends with the shell: the user is asked first.
  const close = () =>
    action.run(async () => {
      if (!(await confirmEndingTerminals(info.id))) return;
      await closeTerminal(info.id);
      props.onClosed();
    });
  return (
    <li class={props.active ? 'terminal-tab active' : 'terminal-tab'} data-terminal-tab={info.id}>
      {renaming === null ? (
        <button class="terminal-tab-name" aria-pressed={props.active} onClick={props.onSelect}>
          {info.name === '' ? '(unnamed)' : info.name}
        </button>
      ) : (
        <form
          class="row"
          onSubmit={(event) => {
            event.preventDefault();
            void rename(renaming);
          }}
        >
          <input
            aria-label="Terminal name"
            class="terminal-rename"
            value={renaming}
            onInput={(event) => setRenaming((event.target as HTMLInputElement).value)}
          />
          <button type="submit" disabled={action.busy}>
            Save
          </button>
          <button type="button" onClick={() => setRenaming(null)}>
            Cancel
          </button>
        </form>
      )}
      {renaming === null && (
        <>
          <button aria-label={`Rename ${info.name}`} title="Rename" onClick={() => setRenaming(info.name)}>
            Rename
          </button>
          <button aria-label={`Close ${info.name}`} title="Close" disabled={action.busy} onClick={() => void close()}>
            Close
          </button>
        </>
      )}
      <ErrorText text={action.error} />
    </li>
  );
}

export function TerminalsPanel() {
  const sessions = useTerminals();
  const [active, setActive] = useState<string | null>(null);
  const [screenError, setScreenError] = useState<string | null>(null);
  const action = useAction();
  const shown = sessions.find((s) => s.info.id === active) ?? sessions[sessions.length - 1] ?? null;
  const start = () =>
    action.run(async () => {
      const session = await startTerminal(`Terminal ${sessions.length + 1}`);
      setActive(session.info.id);
    });
  return (
    <fieldset class="panel" data-panel="terminals">
      <legend>Terminals</legend>
      <div class="row spread">
        <ul class="terminal-tabs" role="tablist">
          {sessions.map((session) => (
            <Tab
              key={session.info.id}
              session={session}
              active={session === shown}
              onSelect={() => setActive(session.info.id)}
              onClosed={() => setActive(null)}
            />
          ))}
        </ul>
        <button class="primary" disabled={action.busy} onClick={() => void start()}>
          New terminal
        </button>
      </div>
      <ErrorText text={action.error ?? screenError} />
      {shown ? (
        <Screen key={shown.info.id} session={shown} onError={setScreenError} />
      ) : (
        <p class="muted">No terminal open. A new one runs your shell in your home folder.</p>
      )}
    </fieldset>
  );
}
