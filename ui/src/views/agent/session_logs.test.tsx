// @vitest-environment happy-dom
// The agent page's folder reaches the native side, and earlier runs' journals are read from it.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { LogEntry } from '../../generated/commands';
import { NativeStandIn, button, click, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import { AgentPanel } from './panel';
import { SessionLogsPanel } from './session_logs_panel';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

describe('project folder', () => {
  it('is handed to the native side before the run starts', async () => {
    native.answers.set('list_profiles', () => []);
    native.answers.set('agent_run', () => new Promise(() => undefined) as never);
    await show(<AgentPanel />);
    await type('#agent-folder', ' /home/ann/proj ');
    await type('#agent-message', 'Fix the build');
    await click(button('Run'));
    const order = native.calls.map((call) => call.cmd).filter((cmd) => cmd === 'set_sandbox_path' || cmd === 'agent_run');
    expect(order).toEqual(['set_sandbox_path', 'agent_run']);
    expect(native.sent('set_sandbox_path')).toEqual([{ sandboxPath: '/home/ann/proj' }]);
  });
});

describe('earlier runs', () => {
  it('lists the journals of the folder and shows the events of the one picked, in order', async () => {
    const entries: LogEntry[] = [
      { ts: '2026-12-01T10:00:00Z', sessionId: 'agent-1', turn: 0, type: 'user_message', userPrompt: 'Fix the build' },
      { ts: '2026-12-01T10:00:01Z', sessionId: 'agent-1', turn: 1, type: 'tool_call', toolName: 'read_file', toolArgs: '{"path":"a"}' },
      { ts: '2026-12-01T10:00:02Z', sessionId: 'agent-1', turn: 1, type: 'error', finalMessage: 'out of budget' },
    ];
    native.answers.set('list_session_logs', () => ['agent-1', 'agent-2']);
    native.answers.set('get_session_logs', () => entries);
    await show(<SessionLogsPanel folder="" />);
    await click(button('List runs'));
    expect(native.sent('list_session_logs')).toEqual([]);
    expect(root.textContent).toContain('Choose a project folder first.');

    await show(<SessionLogsPanel folder="/home/ann/proj" />);
    await click(button('List runs'));
    expect(native.sent('list_session_logs')).toEqual([{ sandboxPath: '/home/ann/proj' }]);
    await click(button('agent-1'));
    expect(native.sent('get_session_logs')).toEqual([{ sandboxPath: '/home/ann/proj', sessionId: 'agent-1' }]);
    const shown = [...find('[data-session-entries="agent-1"]').querySelectorAll('li')];
    expect(shown.map((li) => li.dataset.entryType)).toEqual(['user_message', 'tool_call', 'error']);
    expect(shown[1].textContent).toContain('read_file {"path":"a"}');
    expect(shown[2].className).toBe('error');
  });

  it('says so when no run left a journal', async () => {
    native.answers.set('list_session_logs', () => []);
    await show(<SessionLogsPanel folder="/tmp/empty" />);
    await click(button('List runs'));
    expect(root.textContent).toContain('No run has left a journal here.');
  });
});
