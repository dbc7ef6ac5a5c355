// @vitest-environment happy-dom
// The terminal tabs against a stand-in for the native terminal commands and its channels; the
// emulator screen is replaced by a recorder.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { NativeStandIn, button, click, find, mount, settle, show, type, unmount } from '../../test_support/page_harness';

const screens: { written: string[]; typed?: (data: string) => void; disposed: boolean }[] = [];
vi.mock('./xterm_view', () => ({
  createScreen: (_element: HTMLElement, onData: (data: string) => void) => {
    const screen = { written: [] as string[], typed: onData, disposed: false };
    screens.push(screen);
    return {
      write: (text: string) => screen.written.push(text),
      fit: () => ({ rows: 30, cols: 100 }),
      focus: () => {},
      dispose: () => {
        screen.disposed = true;
      },
    };
  },
}));

import { ConfirmQuestion } from '../../controls/confirm_question';
import { CLOSE_REQUESTED, guardClose } from '../../stores/unsaved';
import { TerminalsPanel } from './panel';
import { confirmEndingTerminals, forgetTerminals, openTerminals } from './sessions';

const closedChannels: number[] = [];

// Only its id is its own, so the stand-in can copy the arguments it is sent.
class FakeChannel {
  constructor(readonly id: number) {}
  close() {
    closedChannels.push(this.id);
  }
  toJSON() {
    return `__CHANNEL__:${this.id}`;
  }
}

class WithChannels extends NativeStandIn {
  channels = new Map<number, (message: unknown) => void>();
  closed = closedChannels;
  next = 1;
  override channel = (onMessage: (message: unknown) => void) => {
    const id = this.next++;
    this.channels.set(id, onMessage);
    return new FakeChannel(id);
  };
}

let native: WithChannels;

beforeEach(() => {
  screens.length = 0;
  closedChannels.length = 0;
  forgetTerminals();
  native = new WithChannels();
  let count = 0;
  native.answers
    .set('spawn_terminal', (args) => {
      // Output may come before the answer.
      native.channels.get(native.next - 1)?.('$ ');
      count += 1;
      return { id: `t${count}`, name: args.name, pid: 100 + count };
    })
    .set('close_terminal', () => null)
    .set('list_busy_terminals', () => []);
  mount(native);
});

afterEach(unmount);

describe('terminals', () => {
  it('opens a shell, shows its output, types and follows the size', async () => {
    await show(<TerminalsPanel />);
    await click(button('New terminal'));
    expect(native.sent('spawn_terminal')[0]).toMatchObject({ name: 'Terminal 1', workingDirectory: null });
    expect(find('[data-terminal-tab=t1]').textContent).toContain('Terminal 1');
    expect(screens[0].written).toEqual(['$ ']);
    expect(native.sent('resize_terminal')).toEqual([{ sessionId: 't1', rows: 30, cols: 100 }]);

    native.channels.get(1)?.('hello\r\n');
    expect(screens[0].written).toEqual(['$ ', 'hello\r\n']);
    screens[0].typed?.('ls\r');
    await settle();
    expect(native.sent('send_terminal_input')).toEqual([{ sessionId: 't1', data: 'ls\r' }]);
  });

  it('renames and closes tabs, replaying output when a tab is shown again', async () => {
    native.answers.set('rename_terminal', () => null);
    await show(<TerminalsPanel />);
    await click(button('New terminal'));
    native.channels.get(1)?.('first\r\n');
    await click(button('New terminal'));
    expect(screens[0].disposed).toBe(true);
    await click(button('Terminal 1'));
    expect(screens[2].written).toEqual(['$ first\r\n']);

    await click(button('Rename', find('[data-terminal-tab=t1]')));
    await type('.terminal-rename', 'build');
    await click(button('Save', find('[data-terminal-tab=t1]')));
    expect(native.sent('rename_terminal')).toEqual([{ sessionId: 't1', newName: 'build' }]);
    expect(find('[data-terminal-tab=t1]').textContent).toContain('build');

    await click(button('Close', find('[data-terminal-tab=t1]')));
    expect(native.sent('close_terminal')).toEqual([{ sessionId: 't1' }]);
    expect(native.closed).toEqual([1]);
    expect(document.querySelector('[data-terminal-tab=t1]')).toBeNull();
  });

  it('shows why a shell could not start and keeps no tab', async () => {
    native.answers.set('spawn_terminal', () => Promise.reject('Failed to spawn shell: No such file or directory (os error 2)'));
    await show(<TerminalsPanel />);
    await click(button('New terminal'));
    expect(find('[data-panel=terminals] [role=alert]').textContent).toContain('Failed to spawn shell');
    expect(native.closed).toEqual([1]);
    expect(document.querySelector('[data-terminal-tab]')).toBeNull();
  });

  describe('a program running in a tab', () => {
    const dialog = () => document.querySelector<HTMLElement>('[data-dialog=confirm]');
    const busy = (entries: { sessionId: string; program: string }[]) => native.answers.set('list_busy_terminals', () => entries);
    const withDialog = () => (
      <>
        <TerminalsPanel />
        <ConfirmQuestion />
      </>
    );

    it('asks before its tab is closed, naming the program; Cancel keeps it, Close ends it', async () => {
      await show(withDialog());
      await click(button('New terminal'));
      await click(button('New terminal'));
      busy([{ sessionId: 't1', program: 'vim' }]);

      // An idle tab closes at once.
      await click(button('Close', find('[data-terminal-tab=t2]')));
      expect(dialog()).toBeNull();
      expect(native.sent('close_terminal')).toEqual([{ sessionId: 't2' }]);

      await click(button('Close', find('[data-terminal-tab=t1]')));
      expect(dialog()?.querySelector('h2')?.textContent).toBe('Close the terminal?');
      expect(dialog()?.querySelector('[data-confirm-text]')?.textContent).toBe(
        'vim is still running in “Terminal 1”. Closing the terminal ends it.',
      );
      await click(button('Cancel', dialog()!));
      expect(dialog()).toBeNull();
      expect(native.sent('close_terminal')).toEqual([{ sessionId: 't2' }]);
      expect(find('[data-terminal-tab=t1]')).toBeTruthy();

      await click(button('Close', find('[data-terminal-tab=t1]')));
      await click(button('Close', dialog()!));
      expect(native.sent('close_terminal')).toEqual([{ sessionId: 't2' }, { sessionId: 't1' }]);
      expect(document.querySelector('[data-terminal-tab]')).toBeNull();
    });

    it('keeps the window on its close request while programs run, and quits only when told', async () => {
      let quits = 0;
      // As the app wires it: the window waits for the terminals' answer whenever one is open.
      const stop = guardClose(
        () => void confirmEndingTerminals(null).then((go) => go && quits++),
        () => openTerminals().length > 0,
      );
      const requestClose = async () => {
        const event = new Event(CLOSE_REQUESTED, { cancelable: true });
        window.dispatchEvent(event);
        await settle();
        return event.defaultPrevented;
      };
      try {
        await show(withDialog());
        expect(await requestClose()).toBe(false);
        await click(button('New terminal'));
        await click(button('New terminal'));
        await click(button('Rename', find('[data-terminal-tab=t2]')));
        await type('.terminal-rename', 'build');
        native.answers.set('rename_terminal', () => null);
        await click(button('Save', find('[data-terminal-tab=t2]')));

        // Shells at their prompts: the quit goes ahead without a question.
        expect(await requestClose()).toBe(true);
        expect(dialog()).toBeNull();
        expect(quits).toBe(1);

        busy([
          { sessionId: 't1', program: 'vim' },
          { sessionId: 't2', program: 'make' },
        ]);
        expect(await requestClose()).toBe(true);
        expect(dialog()?.querySelector('h2')?.textContent).toBe('Quit Kestrune?');
        expect(dialog()?.querySelector('[data-confirm-text]')?.textContent).toBe(
          'Programs are still running in 2 terminals: vim in “Terminal 1”, make in “build”. Quitting ends them.',
        );
        await click(button('Cancel', dialog()!));
        expect(quits).toBe(1);
        expect(native.sent('close_terminal')).toEqual([]);

        busy([{ sessionId: 't2', program: '' }]);
        expect(await requestClose()).toBe(true);
        expect(dialog()?.querySelector('[data-confirm-text]')?.textContent).toBe('A program is still running in “build”. Quitting ends it.');
        await click(button('Quit', dialog()!));
        expect(quits).toBe(2);
      } finally {
        stop();
      }
    });
  });
});
