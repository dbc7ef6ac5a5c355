// The terminal emulator on the page (xterm.js with its fit add-on), behind a small interface
// so that the page's logic can be tested without a renderer.

import { FitAddon } from '@xterm/addon-fit';
import { Terminal } from '@xterm/xterm';
import '@xterm/xterm/css/xterm.css';

export interface TerminalScreen {
  write(text: string): void;
  // Fits the screen to its element; the new size.
  fit(): { rows: number; cols: number };
  focus(): void;
  dispose(): void;
}

export function createScreen(
  element: HTMLElement,
  onData: (data: string) => void,
): TerminalScreen {
  const terminal = new Terminal({
    cursorBlink: true,
    fontFamily: 'ui-monospace, "DejaVu Sans Mono", monospace',
    fontSize: 13,
    scrollback: 5000,
  });
  const fit = new FitAddon();
  terminal.loadAddon(fit);
  terminal.open(element);
  const typed = terminal.onData(onData);
  return {
    write: (text) => terminal.write(text),
    fit: () => {
      fit.fit();
      return { rows: terminal.rows, cols: terminal.cols };
    },
    focus: () => terminal.focus(),
    dispose: () => {
      typed.dispose();
      terminal.dispose();
    },
  };
}
