// The page's open terminals, kept while the user visits other pages: each session's output
// as it arrived on its channel, so a view shown again replays it before it follows the rest.

import { type Channel, openChannel } from '../../bridge';
import { type Confirmation, askToConfirm } from '../../stores/confirm';
import { type TerminalInfo, terminalCommands } from './commands';

// What a session keeps of its output for replay; older output is dropped from the front.
const KEPT_OUTPUT = 1 << 20;

export interface OpenTerminal {
  info: TerminalInfo;
  output: string;
  channel: Channel;
  listeners: Set<(text: string) => void>;
}

const open = new Map<string, OpenTerminal>();
const changes = new Set<() => void>();

function changed() {
  for (const listener of changes) listener();
}

export function onTerminalsChange(listener: () => void): () => void {
  changes.add(listener);
  return () => changes.delete(listener);
}

export function openTerminals(): OpenTerminal[] {
  return [...open.values()];
}

export async function startTerminal(name: string): Promise<OpenTerminal> {
  // Output may arrive before the answer names the session.
  let early = '';
  let session: OpenTerminal | null = null;
  const channel = openChannel<string>((text) => {
    if (!session) {
      early += text;
      return;
    }
    session.output = (session.output + text).slice(-KEPT_OUTPUT);
    for (const listener of session.listeners) listener(text);
  });
  try {
    const info = await terminalCommands.spawn(name, channel);
    session = { info, output: early, channel, listeners: new Set() };
  } catch (failure) {
    channel.close();
    throw failure;
  }
  open.set(session.info.id, session);
  changed();
  return session;
}

export async function renameTerminal(id: string, name: string) {
  await terminalCommands.rename(id, name);
  const session = open.get(id);
  if (session) session.info = { ...session.info, name };
  changed();
}

export async function closeTerminal(id: string) {
  const session = open.get(id);
  try {
    await terminalCommands.close(id);
  } finally {
    // A session the native side no longer knows is gone either way.
    session?.channel.close();
    open.delete(id);
    changed();
  }
}

// Tests start from no terminals.
export function forgetTerminals() {
  open.clear();
  changed();
}

// The question before terminals whose programs would end (vim, a build) are closed, naming each
// program and its tab.
// A program's name is said as the system gives it (its case too); "A program" where it has none.
function busyQuestion(busy: { name: string; program: string }[], quitting: boolean): Confirmation {
  const tab = (entry: { name: string }) => `“${entry.name === '' ? '(unnamed)' : entry.name}”`;
  const program = (entry: { program: string }) => entry.program || 'A program';
  if (busy.length === 1) {
    const [only] = busy;
    return quitting
      ? { title: 'Quit Kestrune?', text: `${program(only)} is still running in ${tab(only)}. Quitting ends it.`, confirm: 'Quit' }
      : {
          title: 'Close the terminal?',
          text: `${program(only)} is still running in ${tab(only)}. Closing the terminal ends it.`,
          confirm: 'Close',
        };
  }
  const list = busy.map((entry) => `${entry.program || 'a program'} in ${tab(entry)}`).join(', ');
  return {
    title: 'Quit Kestrune?',
    text: `Programs are still running in ${busy.length} terminals: ${list}. Quitting ends them.`,
    confirm: 'Quit',
  };
}

// Whether ending the terminal `id` (or, with none, every open terminal, as quitting does) may go
// ahead: at once when no program other than the shell runs there, otherwise once the user says so.
export async function confirmEndingTerminals(id: string | null): Promise<boolean> {
  if (open.size === 0) return true;
  const busy = (await terminalCommands.busy()).flatMap((entry) => {
    const session = open.get(entry.sessionId);
    return session && (id === null || entry.sessionId === id) ? [{ name: session.info.name, program: entry.program }] : [];
  });
  if (busy.length === 0) return true;
  return askToConfirm(busyQuestion(busy, id === null));
}
