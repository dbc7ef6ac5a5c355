// @vitest-environment happy-dom
// The settings panels against a stand-in for the native side that keeps its keys the way the
// real one does: what each panel sends, and what it shows of the answers.
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { findRoute } from '../../routes';
import {
  NativeStandIn, button, click, find, mount, root, settle, show, type, unmount,
} from '../../test_support/page_harness';
import { CloudPanel } from './cloud';
import type { ApiKeyStatus, BrivelStatus, CloudStatus, DbStatus } from './commands';
import { DatabasePanel } from './database';
import { GcloudPanel } from './gcloud';
import { SettingsView } from './page';
import { RemoteBridgePanel } from './remote_bridge';
import { RemoteRelayPanel } from './remote_relay';
import { forgetAccount } from './trellion';

const PROVIDERS = [
  'xai', 'xai_management', 'openai', 'anthropic', 'gemini', 'deepseek', 'alpaca', 'alpaca_secret', 'github',
  'brave_search', 'joplin', 'cloudflare_token', 'cloudflare_account',
];
const MANAGED = ['xai', 'openai', 'anthropic', 'gemini', 'deepseek'];

class FakeNative extends NativeStandIn {
  keys = new Map<string, string>();
  useTrellion = false;

  constructor() {
    super();
    this.answers.set('get_api_key_status', () => this.keyStatus());
    this.answers.set('set_api_key', ({ provider, key }) => {
      this.keys.set(provider === 'proxy' ? 'trellion' : String(provider), String(key));
      return null;
    });
    this.answers.set('clear_api_key', ({ provider }) => {
      const name = provider === 'proxy' ? 'trellion' : String(provider);
      this.keys.delete(name);
      if (name === 'trellion') this.useTrellion = false;
      return null;
    });
    this.answers.set('set_use_trellion', ({ enabled }) => {
      this.useTrellion = enabled === true;
      return null;
    });
  }

  keyStatus(): ApiKeyStatus {
    const managed = this.useTrellion && this.keys.has('trellion');
    const status: Record<string, boolean> = {
      trellion: this.keys.has('trellion'),
      proxy: this.keys.has('trellion'),
      use_trellion: this.useTrellion,
      use_proxy: this.useTrellion,
    };
    for (const name of PROVIDERS) status[name] = (managed && MANAGED.includes(name)) || this.keys.has(name);
    return status as unknown as ApiKeyStatus;
  }
}

let native: FakeNative;

beforeEach(() => {
  native = new FakeNative();
  mount(native);
  forgetAccount();
});

afterEach(unmount);

const settingsPage = () => <SettingsView info={findRoute('/settings')!} />;

describe('API keys', () => {
  it('sends a typed key to set_api_key, empties the field and shows only that a key is set', async () => {
    await show(settingsPage());
    const row = find('[data-provider="openai"]');
    expect(row.querySelector('.badge')?.textContent).toBe('Not set');

    await type('#key-openai', 'sk-typed-secret-0042');
    await click(button('Save', row));

    expect(native.sent('set_api_key')).toEqual([{ provider: 'openai', key: 'sk-typed-secret-0042' }]);
    expect(find<HTMLInputElement>('#key-openai').value).toBe('');
    expect(find<HTMLInputElement>('#key-openai').type).toBe('password');
    expect(row.querySelector('.badge')?.textContent).toBe('Set');
    expect(root.innerHTML).not.toContain('sk-typed-secret-0042');
    expect(JSON.stringify({ ...window.localStorage })).not.toContain('sk-typed-secret-0042');

    await click(button('Clear', row));
    expect(native.sent('clear_api_key')).toEqual([{ provider: 'openai' }]);
    expect(row.querySelector('.badge')?.textContent).toBe('Not set');
  });

  it('shows the command’s error text as it comes and keeps what was typed', async () => {
    native.answers.set('set_api_key', () => Promise.reject('API key contains invalid header characters'));
    await show(settingsPage());
    const row = find('[data-provider="trellion"]');
    await type('#key-trellion', 'bad\u0007key');
    await click(button('Save', row));

    expect(row.querySelector('[role="alert"]')?.textContent).toBe('API key contains invalid header characters');
    expect(find<HTMLInputElement>('#key-trellion').value).toBe('bad\u0007key');
    expect(row.querySelector('.badge')?.textContent).toBe('Not set');
  });
});

describe('secure note import', () => {
  it('fetches a pasted link into the masked key field and saves it from there', async () => {
    native.answers.set('import_quillet_key', ({ url }) =>
      url === 'https://q.example/n/abc#key' ? 'sk-from-note-7' : Promise.reject('Quillet import failed: invalid token: expected 64-char hex string'));
    await show(settingsPage());
    const row = find('[data-provider="anthropic"]');
    await click(button('Import from secure note', row));
    await type('[data-note-import="anthropic"] input', 'not a link');
    await click(button('Fetch note', row));
    expect(row.querySelector('[role="alert"]')?.textContent).toBe(
      'Quillet import failed: invalid token: expected 64-char hex string');

    await type('[data-note-import="anthropic"] input', 'https://q.example/n/abc#key');
    await click(button('Fetch note', row));
    expect(find<HTMLInputElement>('#key-anthropic').value).toBe('sk-from-note-7');
    expect(find<HTMLInputElement>('#key-anthropic').type).toBe('password');
    expect(root.innerHTML).not.toContain('sk-from-note-7');
    expect(native.sent('set_api_key')).toEqual([]);
    await click(button('Save', row));
    expect(native.sent('set_api_key')).toEqual([{ provider: 'anthropic', key: 'sk-from-note-7' }]);
  });
});

describe('Trellion AI account', () => {
  it('stores the session’s key, turns managed mode on and shows the account, never the key', async () => {
    native.answers.set('google_auth_start', () => ({
      sessionToken: 'session-token-777',
      email: 'ada@example.com',
      keyPrefix: 'tai_live_ab',
      apiKey: 'tai_live_abcdef123456',
      plan: 'pro',
      creditUsd: '20.00',
      subscriptionStatus: 'active',
      isNewUser: false,
    }));
    native.answers.set('get_credit_balance', () =>
      native.useTrellion ? { balanceTicks: 1250000, balanceUsd: 12.5 } : Promise.reject('Not connected to Trellion AI'),
    );
    await show(settingsPage());
    expect(native.sent('get_credit_balance')).toEqual([]);

    await click(button('Sign in with Google'));

    const order = native.calls.map((call) => call.cmd).filter((cmd) => cmd !== 'get_api_key_status');
    expect(order.slice(order.indexOf('google_auth_start'))).toEqual([
      'google_auth_start', 'set_api_key', 'set_use_trellion', 'get_credit_balance',
    ]);
    expect(native.sent('set_api_key')).toEqual([{ provider: 'trellion', key: 'tai_live_abcdef123456' }]);
    expect(native.sent('set_use_trellion')).toEqual([{ enabled: true }]);

    const panel = find('[data-panel="trellion"]');
    expect(find('[data-account-email]').textContent).toBe('ada@example.com');
    expect(panel.querySelector<HTMLInputElement>('input[role="switch"]')?.checked).toBe(true);
    expect(find('[data-credit]').textContent).toContain('$12.50');
    expect(find('[data-provider="anthropic"] .badge').textContent).toBe('Through Trellion AI');
    for (const secret of ['tai_live_abcdef123456', 'session-token-777', 'tai_live_ab']) {
      expect(root.innerHTML).not.toContain(secret);
      expect(JSON.stringify({ ...window.localStorage })).not.toContain(secret);
    }

    await click(button('Sign out'));
    expect(native.sent('clear_api_key')).toEqual([{ provider: 'trellion' }]);
    expect(root.textContent).not.toContain('ada@example.com');
    expect(root.querySelector('[data-credit]')).toBeNull();
    expect(button('Sign in with Google')).toBeTruthy();
  });

  it('shows a failed sign-in’s text and changes no key', async () => {
    native.answers.set('apple_auth_start', () => Promise.reject('Apple Sign-In timed out (120s). Please try again.'));
    await show(settingsPage());
    await click(button('Sign in with Apple'));

    expect(find('[data-panel="trellion"] [role="alert"]').textContent).toBe(
      'Apple Sign-In timed out (120s). Please try again.',
    );
    expect(native.sent('set_api_key')).toEqual([]);
    expect(native.sent('set_use_trellion')).toEqual([]);
    expect(button('Sign in with Apple').disabled).toBe(false);
  });
});

describe('Google Cloud', () => {
  it('shows why gcloud is not ready and sets the project typed', async () => {
    native.answers.set('check_gcloud_status', () => ({
      authenticated: false,
      account: null,
      project: null,
      tokenAvailable: false,
      error: 'gcloud CLI not found. Install from: https://cloud.google.com/sdk/docs/install',
    }));
    native.answers.set('set_gcloud_project', ({ projectId }) => `Active project set to: ${projectId}`);
    await show(<GcloudPanel />);
    expect(find('[data-gcloud-status]').textContent).toBe(
      'gcloud CLI not found. Install from: https://cloud.google.com/sdk/docs/install',
    );

    await type('#gcloud-project', '  vertex-lab-42 ');
    await click(button('Set project'));
    expect(native.sent('set_gcloud_project')).toEqual([{ projectId: 'vertex-lab-42' }]);
    expect(root.textContent).toContain('Active project set to: vertex-lab-42');
    expect(native.sent('check_gcloud_status')).toHaveLength(2);
  });
});

describe('database', () => {
  it('tests and saves external-server settings, then empties the password', async () => {
    let live: DbStatus = { mode: 'embedded', connected: true, isExternal: false, url: null, memoryReady: true };
    native.answers.set('db_status', () => live);
    native.answers.set('db_get_config', () => ({
      mode: 'embedded', externalUrl: null, externalNamespace: null, authType: 'none', isExternal: false, connected: true,
    }));
    native.answers.set('db_test_connection', ({ url }) => `Connected to ${url}`);
    native.answers.set('db_set_config', (args) => {
      live = { mode: 'external', connected: true, isExternal: true, url: args.externalUrl ?? null, memoryReady: true };
      return {
        mode: args.mode, externalUrl: args.externalUrl ?? null, externalNamespace: args.externalNamespace ?? null,
        authType: args.authType, isExternal: true, connected: true,
      };
    });
    await show(<DatabasePanel />);
    expect(find('[data-db-status]').textContent).toBe('Using the embedded database in Kestrune’s data folder.');
    expect(button('Save and switch').disabled).toBe(true);

    await click(button('External server'));
    await type('#db-url', 'ws://db.lan:8000');
    await type('#db-auth', 'credentials');
    await type('#db-username', 'root');
    expect(button('Save and switch').disabled).toBe(true);
    await type('#db-password', 'hunter2');

    await click(button('Test connection'));
    expect(native.sent('db_test_connection')).toEqual([
      { url: 'ws://db.lan:8000', authType: 'credentials', username: 'root', password: 'hunter2', token: null },
    ]);
    expect(root.textContent).toContain('Connected to ws://db.lan:8000');

    await click(button('Save and switch'));
    expect(native.sent('db_set_config')).toEqual([
      {
        mode: 'external', externalUrl: 'ws://db.lan:8000', externalNamespace: null,
        authType: 'credentials', username: 'root', password: 'hunter2', token: null,
      },
    ]);
    expect(find('[data-db-status]').textContent).toBe('Connected to the external server ws://db.lan:8000.');
    expect(find<HTMLInputElement>('#db-password').value).toBe('');
    expect(find<HTMLInputElement>('#db-password').type).toBe('password');
    expect(root.innerHTML).not.toContain('hunter2');
  });

  it('shows the saved server without its secret and asks for it before saving', async () => {
    native.answers.set('db_status', () => ({ mode: 'external', connected: true, isExternal: true, url: 'wss://db.example', memoryReady: true }));
    native.answers.set('db_get_config', () => ({
      mode: 'external', externalUrl: 'wss://db.example', externalNamespace: 'team', authType: 'jwt', isExternal: true, connected: true,
    }));
    native.answers.set('db_set_config', () => Promise.reject('External connection failed: token expired'));
    await show(<DatabasePanel />);

    expect(find<HTMLInputElement>('#db-url').value).toBe('wss://db.example');
    expect(find<HTMLInputElement>('#db-namespace').value).toBe('team');
    expect(find<HTMLInputElement>('#db-token').value).toBe('');
    expect(button('Save and switch').disabled).toBe(true);

    await type('#db-token', 'new-token');
    await click(button('Save and switch'));
    expect(native.sent('db_set_config')[0]).toMatchObject({ authType: 'jwt', token: 'new-token', externalNamespace: 'team' });
    expect(find('[data-panel="database"] [role="alert"]').textContent).toBe('External connection failed: token expired');
  });
});

describe('cloud database', () => {
  it('connects with the address and token typed, reports a failure as it comes, and disconnects', async () => {
    let status: CloudStatus = { status: 'disconnected' };
    native.answers.set('cloud_status', () => status);
    native.answers.set('cloud_connect', ({ config }) => {
      const { url, token } = config;
      if (token !== 'good-token') {
        status = { status: 'error', message: 'invalid token' };
        return Promise.reject('Cloud auth failed: invalid token');
      }
      status = { status: 'connected', url };
      return status;
    });
    native.answers.set('cloud_disconnect', () => {
      status = { status: 'disconnected' };
      return null;
    });
    await show(<CloudPanel />);
    expect(find('[data-cloud-status]').textContent).toBe('Not connected.');

    await type('#cloud-url', 'wss://team.example.cloud');
    await type('#cloud-token', 'wrong-token');
    await click(button('Connect'));
    expect(find('[data-panel="cloud"] > [role="alert"]').textContent).toBe('Cloud auth failed: invalid token');
    expect(find('[data-cloud-status]').textContent).toContain('invalid token');

    await type('#cloud-token', 'good-token');
    await type('#cloud-projects', 'alpha, beta,');
    await click(button('Connect'));
    expect(native.sent('cloud_connect')[1]).toEqual({
      config: { url: 'wss://team.example.cloud', token: 'good-token', sync_projects: ['alpha', 'beta'], sync_embeddings: false },
    });
    expect(find('[data-cloud-status]').textContent).toBe('Connected to wss://team.example.cloud.');
    expect(find<HTMLInputElement>('#cloud-token').value).toBe('');
    expect(root.querySelector('[data-panel="cloud"] > [role="alert"]')).toBeNull();

    await click(button('Disconnect'));
    expect(native.sent('cloud_disconnect')).toHaveLength(1);
    expect(find('[data-cloud-status]').textContent).toBe('Not connected.');
  });
});

describe('updates', () => {
  it('tells a failed check from finding no newer version', async () => {
    const answered = native.invoke;
    let reply: () => Promise<unknown> = () => Promise.reject('error sending request: connection refused');
    native.invoke = (cmd, args) => (cmd === 'plugin:updater|check' ? reply() : answered(cmd, args));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await import('../../updater'); // the page loads it on demand
    await show(settingsPage());

    await click(button('Check for updates'));
    expect(root.textContent).toContain(
      'The update check failed, so whether a newer version exists is not known: error sending request: connection refused',
    );
    expect(root.textContent).not.toContain('No newer version was found.');

    reply = async () => null;
    await click(button('Check for updates'));
    expect(root.textContent).toContain('No newer version was found.');
    expect(root.textContent).not.toContain('The update check failed');
    warn.mockRestore();
  });
});

describe('remote bridge panel', () => {
  it('starts with the port, shows the pairing code and the open-network warning, removes a device and kills', async () => {
    let running = false;
    let devices = [{ device_id: 'd1', device_name: 'Phone', public_key: 'pk', paired_at: 1, last_seen: 1 }];
    let killSwitch = 'active';
    native.answers.set('get_bridge_status', () => ({
      running, address: running ? '0.0.0.0:9000' : null, lanIp: null, port: running ? 9000 : null,
      connectedClients: running ? [{ deviceId: 'd1', deviceName: 'Phone', connectedAt: 5, addr: '10.0.0.2:5000' }] : [],
      pairedDevices: devices.length, killSwitch, networkAllowed: true,
    }));
    native.answers.set('list_paired_devices', () => devices);
    native.answers.set('start_remote_bridge', () => {
      running = true;
      return 'ws://10.0.0.1:9000';
    });
    native.answers.set('get_pairing_data', () => ({ bridgeUrl: 'ws://10.0.0.1:9000', pairingCode: 'code-43', publicKey: 'pk', expiresAt: 300 }));
    native.answers.set('remove_paired_device', () => {
      devices = [];
      return true;
    });
    native.answers.set('bridge_kill_agent', () => {
      killSwitch = 'killed';
      return null;
    });
    await show(<RemoteBridgePanel />);
    expect(find('[data-bridge-status]').textContent).toBe('Stopped.');
    expect(root.querySelector('[data-bridge-open]')).toBeNull();
    await type('#bridge-port', '70000');
    await click(button('Start bridge'));
    expect(native.sent('start_remote_bridge')).toEqual([]);
    expect(find('[data-panel="remote-bridge"]').textContent).toContain('whole number');
    await type('#bridge-port', '9000');
    await click(button('Start bridge'));
    expect(native.sent('start_remote_bridge')).toEqual([{ port: 9000 }]);
    expect(find('[data-bridge-open]').textContent).toContain('open to the local network');
    expect(find('[data-bridge-clients]').textContent).toContain('Phone from 10.0.0.2:5000');
    await click(button('Pair a device'));
    expect(find('[data-pairing-code]').textContent).toBe('code-43');
    await click(button('Remove', find('[data-device-id="d1"]')));
    expect(native.sent('remove_paired_device')).toEqual([{ deviceId: 'd1' }]);
    expect(root.querySelector('[data-paired-devices]')).toBeNull();
    await click(button('Kill'));
    expect(find('[data-kill-switch]').textContent).toBe('killed');
  });
});

describe('remote bridge start', () => {
  it('asks before the first start opens the local network, and starts only on a yes', async () => {
    let running = false;
    let networkAllowed = false;
    native.answers.set('get_bridge_status', () => ({
      running, address: running ? '0.0.0.0:9000' : null, lanIp: null, port: running ? 9000 : null,
      connectedClients: [], pairedDevices: 0, killSwitch: 'active', networkAllowed,
    }));
    native.answers.set('list_paired_devices', () => []);
    native.answers.set('start_remote_bridge', ({ allowNetwork }) => {
      if (allowNetwork) networkAllowed = true;
      running = true;
      return 'ws://10.0.0.1:9000';
    });
    await show(<RemoteBridgePanel />);
    await type('#bridge-port', '9000');
    await click(button('Start bridge'));
    expect(native.sent('start_remote_bridge')).toEqual([]);
    const question = find('[data-dialog="bridge-network"]').textContent ?? '';
    expect(question).toContain('devices on the local network can connect');
    expect(question).toContain('not encrypted');
    await click(button('Cancel'));
    expect(root.querySelector('[data-dialog="bridge-network"]')).toBeNull();
    expect(native.sent('start_remote_bridge')).toEqual([]);
    await click(button('Start bridge'));
    await click(button('Open and start'));
    expect(native.sent('start_remote_bridge')).toEqual([{ port: 9000, allowNetwork: true }]);
    expect(find('[data-bridge-status]').textContent).toContain('Running');
    // Once agreed, a later start asks nothing.
    native.answers.set('stop_remote_bridge', () => {
      running = false;
      return null;
    });
    await click(button('Stop bridge'));
    await click(button('Start bridge'));
    expect(root.querySelector('[data-dialog="bridge-network"]')).toBeNull();
    expect(native.sent('start_remote_bridge')).toEqual([{ port: 9000, allowNetwork: true }, { port: 9000 }]);
  });
});

describe('remote relay panel', () => {
  it('pairs from a record, connects, shows messages, sets the remote folder and unpairs', async () => {
    const idle: BrivelStatus = { state: 'unpaired', deviceId: 'aa', deviceName: 'Desk', pairedDevice: null, pairedName: null, transport: null, relayUrl: 'wss://r', replayGuard: null, reconnectIn: null };
    let status: BrivelStatus = idle;
    let folder: string | null = null;
    native.answers.set('brivel_status', () => status);
    native.answers.set('brivel_get_remote_folder', () => ({ folder }));
    native.answers.set('brivel_pair_generate', () => ({ qrJson: '{"v":1}', qrSvg: '<svg/>', deviceName: 'Desk' }));
    native.answers.set('brivel_init', () => status);
    native.answers.set('brivel_send', () => null);
    native.answers.set('brivel_pair_accept', () => {
      status = { ...idle, state: 'paired', pairedDevice: 'bb', pairedName: 'Phone' };
      return status;
    });
    native.answers.set('brivel_connect', () => {
      status = { ...status, state: 'connected', transport: 'WebSocket' };
      return status;
    });
    native.answers.set('brivel_unpair', () => {
      status = idle;
      return null;
    });
    native.answers.set('brivel_set_remote_folder', ({ folder: chosen }) => {
      folder = (chosen as string | null) ?? null;
      return { folder };
    });
    await show(<RemoteRelayPanel />);
    expect(find('[data-brivel-paired]').textContent).toBe('No device is paired.');
    expect(button('Connect').disabled).toBe(true);
    expect(find('[data-panel="remote-relay"]').textContent).toContain('Remote work is off');
    await click(button("Show this device's code"));
    // The session is prepared before its code is asked for.
    expect(native.calls.map((c) => c.cmd).filter((c) => c === 'brivel_init' || c === 'brivel_pair_generate'))
      .toEqual(['brivel_init', 'brivel_pair_generate']);
    expect(find('[data-brivel-qr-json]').textContent).toBe('{"v":1}');
    expect(find<HTMLImageElement>('[data-brivel-pairing] img').src).toContain('data:image/svg+xml');
    await type('#brivel-peer-record', ' {"v":1,"name":"Phone"} ');
    await click(button('Pair'));
    expect(native.sent('brivel_pair_accept')).toEqual([{ qrJson: '{"v":1,"name":"Phone"}' }]);
    expect(find('[data-brivel-paired]').textContent).toBe('Paired with Phone (bb).');
    await click(button('Connect'));
    expect(find('[data-brivel-state]').getAttribute('data-brivel-state')).toBe('connected');
    expect(find('[data-brivel-state]').textContent).toContain('over WebSocket');
    await type('#brivel-task-prompt', ' tidy the notes ');
    await click(button('Send task'));
    const [sent] = native.sent('brivel_send');
    expect(sent.message).toMatchObject({ type: 'Task', data: { prompt: 'tidy the notes', model: null } });
    await click(button('Ask for its status'));
    expect(native.sent('brivel_send')[1].message).toMatchObject({ type: 'StatusQuery' });
    native.emit('brivel-message', { data: { device_name: 'Phone' }, type: 'StatusReport' });
    await settle();
    expect(find('[data-brivel-messages]').textContent).toContain('StatusReport');
    await type('#brivel-remote-folder', '/home/u/proj');
    await click(button('Allow this folder'));
    expect(native.sent('brivel_set_remote_folder')).toEqual([{ folder: '/home/u/proj' }]);
    await click(button('Turn remote work off'));
    expect(native.sent('brivel_set_remote_folder')[1]).toEqual({ folder: null });
    await click(button('Unpair'));
    expect(native.sent('brivel_unpair')).toHaveLength(1);
    expect(find('[data-brivel-paired]').textContent).toBe('No device is paired.');
    expect(root.querySelector('[data-brivel-replay-guard]')).toBeNull();
  });

  it('counts down the wait while the session joins the relay again, and sees it back', async () => {
    const base: BrivelStatus = {
      state: 'reconnecting', deviceId: 'aa', deviceName: 'Desk', pairedDevice: 'bb', pairedName: 'Phone',
      transport: null, relayUrl: 'wss://r', replayGuard: null, reconnectIn: 4,
    };
    const answers: BrivelStatus[] = [base, { ...base, reconnectIn: 3 }, { ...base, reconnectIn: null },
      { ...base, state: 'connected', transport: 'WebSocket', reconnectIn: null }];
    native.answers.set('brivel_status', () => answers.shift() ?? { ...base, state: 'connected', reconnectIn: null });
    native.answers.set('brivel_get_remote_folder', () => ({ folder: null }));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    // The page harness settles on the timers faked here: the clock is moved instead.
    const tick = async (ms: number) => {
      for (let i = 0; i < 6; i++) {
        await act(async () => {
          await vi.advanceTimersByTimeAsync(i === 0 ? ms : 0);
        });
      }
    };
    const shown = () => find('[data-brivel-reconnect]').textContent;
    try {
      render(<RemoteRelayPanel />, root);
      await tick(0);
      expect(shown()).toBe('The link to the relay broke; trying again in 4 s.');
      // Retrying needs no Connect; Disconnect stops it.
      expect(button('Disconnect')).toBeTruthy();
      await tick(1000);
      expect(shown()).toBe('The link to the relay broke; trying again in 3 s.');
      await tick(1000);
      expect(shown()).toBe('The link to the relay broke; trying again now…');
      await tick(1000);
      expect(find('[data-brivel-state]').getAttribute('data-brivel-state')).toBe('connected');
      expect(root.querySelector('[data-brivel-reconnect]')).toBeNull();
      // Connected, it reads the status no more.
      const reads = native.calls.filter((c) => c.cmd === 'brivel_status').length;
      await tick(5000);
      expect(native.calls.filter((c) => c.cmd === 'brivel_status').length).toBe(reads);
    } finally {
      vi.useRealTimers();
    }
  });

  it('says when the record of handled frames is not whole', async () => {
    const removed = 'The record of handled frames at /d/frames.sqlite was removed; frames the paired device sent before may be acted on again if the relay plays them';
    native.answers.set('brivel_status', () => ({
      state: 'connected', deviceId: 'aa', deviceName: 'Desk', pairedDevice: 'bb', pairedName: 'Phone',
      transport: 'WebSocket', relayUrl: 'wss://r', replayGuard: removed, reconnectIn: null,
    }));
    native.answers.set('brivel_get_remote_folder', () => ({ folder: null }));
    await show(<RemoteRelayPanel />);
    expect(find('[data-brivel-replay-guard]').textContent).toBe(removed);
  });
});
