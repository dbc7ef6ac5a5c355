// @vitest-environment happy-dom
// The list of open sessions, local and SSH, and each one's recent output read back.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, show, unmount } from '../../test_support/page_harness';
import { OpenSessionsPanel } from './open_sessions';

class Sessions extends NativeStandIn {
  constructor() {
    super();
    this.answers
      .set('list_terminals', () => [{ id: 't1', name: 'Shell', pid: 42 }])
      .set('compute_ssh_list', () => [{ id: 's1', name: 'gpu box', instanceId: 'vm-9' }])
      .set('get_terminal_output', ({ sessionId, lines }) => `${sessionId} last ${lines}`)
      .set('compute_ssh_output', () => '');
  }
}

let native: Sessions;
beforeEach(() => {
  native = new Sessions();
  mount(native);
});
afterEach(unmount);

describe('open sessions', () => {
  it('lists local and SSH sessions and reads each one\'s recent output from its own command', async () => {
    await show(<OpenSessionsPanel />);
    await click(button('List open sessions'));
    expect(find('[data-session="t1"]').textContent).toContain('Shell');
    expect(find('[data-session="t1"]').textContent).toContain('pid 42');
    expect(find('[data-session="s1"]').textContent).toContain('SSH · vm-9');
    await click(button('Recent output', find('[data-session="t1"]')));
    expect(find('[data-session-output]').textContent).toBe('t1 last 100');
    await click(button('Recent output', find('[data-session="s1"]')));
    expect(native.sent('compute_ssh_output')).toEqual([{ sessionId: 's1', lines: 100 }]);
    expect(find('[data-session="s1"] [data-session-output]').textContent).toBe('No output yet.');
  });
});
