// The native terminal commands as the terminal page calls them.

import { type Channel, invoke } from '../../bridge';

export type { BusyTerminal, TerminalInfo } from '../../generated/commands';

export const terminalCommands = {
  spawn: (name: string, onOutput: Channel) => invoke('spawn_terminal', { name, workingDirectory: null, onOutput }),
  input: (sessionId: string, data: string) => invoke('send_terminal_input', { sessionId, data }),
  resize: (sessionId: string, rows: number, cols: number) => invoke('resize_terminal', { sessionId, rows, cols }),
  output: (sessionId: string, lines: number) => invoke('get_terminal_output', { sessionId, lines }),
  rename: (sessionId: string, newName: string) => invoke('rename_terminal', { sessionId, newName }),
  list: () => invoke('list_terminals'),
  close: (sessionId: string) => invoke('close_terminal', { sessionId }),
  // The sessions a program other than the shell holds, with its name.
  busy: () => invoke('list_busy_terminals'),
};
