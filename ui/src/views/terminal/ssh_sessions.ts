// The page's open SSH terminals, kept while the user visits other pages: each session's output
// as it arrived on its channel, so a tab shown again replays it before it follows the rest.

import { type Channel, openChannel } from '../../bridge';
import { type SshSessionSummary, sshCommands } from './compute_commands';

const KEPT_OUTPUT = 1 << 20;
// The size asked for before the tab's screen has measured itself.
const FIRST_COLS = 80;
const FIRST_ROWS = 24;

export interface OpenSsh {
  info: SshSessionSummary;
  output: string;
  channel: Channel;
  listeners: Set<(text: string) => void>;
}

const open = new Map<string, OpenSsh>();
const changes = new Set<() => void>();

function changed() {
  for (const listener of changes) listener();
}

export function onSshChange(listener: () => void): () => void {
  changes.add(listener);
  return () => changes.delete(listener);
}

export function openSshSessions(): OpenSsh[] {
  return [...open.values()];
}

export async function startSsh(instanceId: string, name: string): Promise<OpenSsh> {
  // The shell's first output may arrive before the answer names the session.
  let early = '';
  let session: OpenSsh | null = null;
  const channel = openChannel<string>((text) => {
    if (!session) {
      early += text;
      return;
    }
    session.output = (session.output + text).slice(-KEPT_OUTPUT);
    for (const listener of session.listeners) listener(text);
  });
  try {
    const info = await sshCommands.connect(instanceId, name, FIRST_COLS, FIRST_ROWS, channel);
    session = { info, output: early, channel, listeners: new Set() };
  } catch (failure) {
    channel.close();
    throw failure;
  }
  open.set(session.info.id, session);
  changed();
  return session;
}

export async function closeSsh(id: string, cleanupKeys: boolean) {
  const session = open.get(id);
  try {
    await sshCommands.close(id, cleanupKeys);
  } finally {
    session?.channel.close();
    open.delete(id);
    changed();
  }
}

// Tests start from no sessions.
export function forgetSshSessions() {
  open.clear();
  changed();
}
