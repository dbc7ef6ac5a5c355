// @vitest-environment happy-dom
// The cloud machines panel and the SSH tabs against a stand-in for the native compute and SSH
// commands and their channels; the emulator screen is replaced by a recorder.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { findRoute } from '../../routes';
import {
  NativeStandIn, button, click, find, keyStatus, mount, root, settle, show, type, unmount,
} from '../../test_support/page_harness';

const screens: { written: string[]; typed?: (data: string) => void; disposed: boolean }[] = [];
vi.mock('./xterm_view', () => ({
  createScreen: (_element: HTMLElement, onData: (data: string) => void) => {
    const screen = { written: [] as string[], typed: onData, disposed: false };
    screens.push(screen);
    return {
      write: (text: string) => screen.written.push(text),
      fit: () => ({ rows: 40, cols: 120 }),
      focus: () => {},
      dispose: () => {
        screen.disposed = true;
      },
    };
  },
}));

import { CloudMachinesPanel } from './cloud_machines';
import { TerminalView } from './page';
import { forgetSshSessions } from './ssh_sessions';
import { SshTabsPanel } from './ssh_tabs';

const closedChannels: number[] = [];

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
  next = 1;
  override channel = (onMessage: (message: unknown) => void) => {
    const id = this.next++;
    this.channels.set(id, onMessage);
    return new FakeChannel(id);
  };
}

const gpu = {
  id: 'gpu-l4',
  label: 'GPU L4',
  description: '',
  category: 'gpu',
  machineType: 'g2-standard-8',
  machineFamily: 'g2',
  vcpus: 8,
  memoryGb: 32,
  gpuType: 'nvidia-l4',
  gpuCount: 1,
  diskSizeGb: 100,
  spotAllowed: true,
  hourlyUsd: 1.25,
  spotHourlyUsd: 0.4,
  vramGb: 24,
  useCases: [],
  preinstalled: [],
  bootTimeSecs: 60,
};
const cpu = { ...gpu, id: 'cpu-4', label: 'CPU 4', gpuType: null, gpuCount: null, spotAllowed: false, spotHourlyUsd: null, hourlyUsd: 0.2 };

let native: WithChannels;

beforeEach(() => {
  screens.length = 0;
  closedChannels.length = 0;
  forgetSshSessions();
  native = new WithChannels();
  native.answers
    .set('compute_templates', () => [gpu, cpu])
    .set('compute_list_instances', () => [{ id: 'i-1', status: 'RUNNING', externalIp: '10.0.0.5' }])
    .set('compute_provision', () => ({ instanceId: 'i-2' }))
    .set('compute_transfer', () => null)
    .set('compute_teardown', () => null)
    .set('compute_instance_status', () => ({ status: 'RUNNING' }))
    .set('compute_execute', () => ({ stdout: 'hello\n', exitCode: 0 }))
    .set('compute_ssh_connect', (args) => {
      native.channels.get(native.next - 1)?.('kestrune@vm:~$ ');
      return { id: 's-1', name: args.name, instanceId: args.instanceId };
    })
    .set('compute_ssh_send', () => null)
    .set('compute_ssh_resize', () => null)
    .set('compute_ssh_close', () => null);
  mount(native);
});

afterEach(unmount);

describe('cloud machines', () => {
  it('without a Trellion AI key say so once, calmly, and ask the service nothing', async () => {
    native.answers.set('get_api_key_status', () => keyStatus({ xai: true }));
    await show(<TerminalView info={findRoute('/terminal')!} />);
    const lines = root.querySelectorAll('[data-key-needed]');
    expect([...lines].map((line) => line.textContent)).toEqual([
      'Cloud machines need a Trellion AI key: add it in Settings → Trellion AI.',
    ]);
    expect(root.querySelector('[data-panel=cloud-machines] .error')).toBeNull();
    expect(native.calls.filter((c) => c.cmd.startsWith('compute_'))).toEqual([]);
  });

  it('with the key held list the templates on the page', async () => {
    native.answers.set('get_api_key_status', () => keyStatus({ trellion: true }));
    await show(<TerminalView info={findRoute('/terminal')!} />);
    expect(root.querySelector('[data-key-needed]')).toBeNull();
    expect(find('[data-template=gpu-l4]').textContent).toContain('GPU L4');
  });


  it('lists templates with prices and provisions one with its choices', async () => {
    await show(<CloudMachinesPanel />);
    expect(find('[data-template=gpu-l4]').textContent).toContain('$1.25');
    expect(find('[data-template=gpu-l4]').textContent).toContain('$0.4000');
    expect(find('[data-template=cpu-4]').textContent).toContain('—');
    await type('#compute-zone', 'europe-west4-a');
    await click(find('#compute-spot'));
    await type('#compute-teardown-minutes', '90');
    await click(button('Provision'));
    expect(native.sent('compute_provision')).toEqual([
      { request: { template: 'gpu-l4', zone: 'europe-west4-a', spot: true, workspaceGcs: null, autoTeardownMinutes: 90 } },
    ]);
    expect(find('[data-compute-answer=provision]').textContent).toContain('i-2');
    expect(native.sent('compute_list_instances').length).toBe(2);
  });

  it("makes the machine's SSH key pair, shows its public half, and installs it", async () => {
    native.answers
      .set('compute_ssh_keygen', () => 'ssh-ed25519 AAAAC3Nza kestrune@i-1')
      .set('compute_ssh_inject_key', () => null);
    await show(<CloudMachinesPanel />);
    const row = find('[data-instance=i-1]');
    await click(button('New SSH key', row));
    expect(native.sent('compute_ssh_keygen')).toEqual([{ instanceId: 'i-1' }]);
    expect(find('[data-compute-answer=public-key]').textContent).toBe('ssh-ed25519 AAAAC3Nza kestrune@i-1');
    await click(button('Install SSH key', row));
    expect(native.sent('compute_ssh_inject_key')).toEqual([{ instanceId: 'i-1' }]);
    expect(find('[data-compute-answer=status]').textContent).toBe('SSH key installed.');
  });

  it('shows why an SSH key could not be installed', async () => {
    native.answers.set('compute_ssh_inject_key', () => {
      throw new Error('No SSH key found for instance i-1');
    });
    await show(<CloudMachinesPanel />);
    const row = find('[data-instance=i-1]');
    await click(button('Install SSH key', row));
    expect(row.querySelector('[role="alert"]')?.textContent).toContain('No SSH key found for instance i-1');
    expect(row.querySelector('[data-compute-answer=status]')).toBeNull();
  });

  it('acts on a machine: status, move, run a command, and tear down only once confirmed', async () => {
    await show(<CloudMachinesPanel />);
    const row = find('[data-instance=i-1]');
    expect(row.textContent).toContain('RUNNING');
    await click(button('Status', row));
    expect(native.sent('compute_instance_status')).toEqual([{ instanceId: 'i-1' }]);
    await click(button('Move', row));
    expect(native.sent('compute_transfer')).toEqual([
      { request: { fromInstanceId: 'i-1', toTemplate: 'gpu-l4', zone: null, spot: null } },
    ]);
    await type('[data-instance=i-1] input[placeholder="command to run"]', 'echo hello');
    await click(button('Run', row));
    expect(native.sent('compute_execute')).toEqual([{ instanceId: 'i-1', command: 'echo hello' }]);
    expect(find('[data-compute-answer=execute]').textContent).toContain('hello');

    await click(button('Tear down', row));
    expect(native.sent('compute_teardown')).toEqual([]);
    await click(button('Tear down for good', row));
    expect(native.sent('compute_teardown')).toEqual([{ instanceId: 'i-1' }]);
  });

  it('shows the service error', async () => {
    native.answers.set('compute_templates', () => Promise.reject('Trellion AI key not set — configure managed subscription first'));
    await show(<CloudMachinesPanel />);
    expect(find('[data-panel=cloud-machines] [role=alert]').textContent).toContain('Trellion AI key not set');
  });
});

describe('ssh tabs', () => {
  it('opens a session from a machine, types, follows the size and closes deleting the keys', async () => {
    await show(
      <>
        <SshTabsPanel />
        <CloudMachinesPanel />
      </>,
    );
    await click(button('Open SSH', find('[data-instance=i-1]')));
    expect(native.sent('compute_ssh_connect')[0]).toMatchObject({ instanceId: 'i-1', cols: 80, rows: 24 });
    expect(find('[data-ssh-tab=s-1]').textContent).toContain('i-1');
    expect(screens[0].written).toEqual(['kestrune@vm:~$ ']);
    expect(native.sent('compute_ssh_resize')).toEqual([{ sessionId: 's-1', cols: 120, rows: 40 }]);
    native.channels.get(1)?.('total 0\r\n');
    expect(screens[0].written).toEqual(['kestrune@vm:~$ ', 'total 0\r\n']);
    screens[0].typed?.('ls\r');
    await settle();
    expect(native.sent('compute_ssh_send')).toEqual([{ sessionId: 's-1', data: 'ls\r' }]);

    await click(button('Close', find('[data-ssh-tab=s-1]')));
    await click(find('[data-ssh-tab=s-1] input[type=checkbox]'));
    await click(button('Close session', find('[data-ssh-tab=s-1]')));
    expect(native.sent('compute_ssh_close')).toEqual([{ sessionId: 's-1', cleanupKeys: true }]);
    expect(closedChannels).toEqual([1]);
    expect(document.querySelector('[data-ssh-tab]')).toBeNull();
  });

  it('shows why a session could not open and keeps no tab', async () => {
    native.answers.set('compute_ssh_connect', () => Promise.reject('Instance has no external IP — is it running?'));
    await show(<CloudMachinesPanel />);
    await click(button('Open SSH', find('[data-instance=i-1]')));
    expect(find('[data-instance=i-1] [role=alert]').textContent).toContain('no external IP');
    expect(closedChannels).toEqual([1]);
  });
});
