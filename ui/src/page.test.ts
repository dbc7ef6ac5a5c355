// The two places where the page follows the native side's messages: the update flow's
// progress and the menu bar's events.
import { beforeEach, describe, expect, it, vi } from 'vitest';

type Handler = (payload: unknown) => void;

class FakeBridge {
  handlers = new Map<string, Handler[]>();
  channels = new Map<number, Handler>();
  calls: { cmd: string; args: Record<string, unknown> }[] = [];
  answers = new Map<string, (args: Record<string, unknown>) => unknown>();

  invoke = async (cmd: string, args: Record<string, unknown> = {}) => {
    this.calls.push({ cmd, args });
    const answer = this.answers.get(cmd);
    return answer ? answer(args) : null;
  };
  listen = (event: string, handler: Handler) => {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler]);
    return () => this.handlers.set(event, (this.handlers.get(event) ?? []).filter((h) => h !== handler));
  };
  channel = (onMessage: Handler) => {
    const id = this.channels.size + 1;
    this.channels.set(id, onMessage);
    return { id, close: () => this.channels.delete(id), toJSON: () => `__CHANNEL__:${id}` };
  };
  emit(event: string, payload: unknown) {
    for (const handler of this.handlers.get(event) ?? []) handler({ event, payload });
  }
  // What the native side sends to the channel named "__CHANNEL__:<id>" in a call's arguments.
  deliver(channelArgument: unknown, message: unknown) {
    const id = Number(JSON.parse(JSON.stringify(channelArgument)).split(':')[1]);
    this.channels.get(id)?.(message);
  }
}

let bridge: FakeBridge;
beforeEach(() => {
  bridge = new FakeBridge();
  (globalThis as { window?: unknown }).window = { __KESTRUNE__: bridge };
});

describe('update flow', () => {
  it('reports progress in whole percent, then restarts', async () => {
    const { downloadAndInstall } = await import('./updater');
    bridge.answers.set('plugin:updater|download_and_install', (args) => {
      bridge.deliver(args.onEvent, { event: 'Started', data: { contentLength: 8 } });
      bridge.deliver(args.onEvent, { event: 'Progress', data: { chunkLength: 1 } }); // 12.5 → 13
      bridge.deliver(args.onEvent, { event: 'Progress', data: { chunkLength: 3 } }); // 50
      bridge.deliver(args.onEvent, { event: 'Finished' });
      return null;
    });
    const reports: unknown[] = [];
    await downloadAndInstall({ rid: 4, version: '1.0.9', currentVersion: '1.0.8' }, (p) => reports.push(p));
    expect(reports).toEqual([
      { status: 'downloading', percent: 0, version: '1.0.9' },
      { status: 'downloading', percent: 13, version: '1.0.9' },
      { status: 'downloading', percent: 50, version: '1.0.9' },
      { status: 'ready', percent: 100, version: '1.0.9' },
    ]);
    expect(bridge.calls.map((c) => c.cmd)).toEqual([
      'plugin:updater|download_and_install',
      'plugin:process|restart',
    ]);
    expect(bridge.calls[0].args.rid).toBe(4);
    expect(bridge.channels.size).toBe(0);
  });

  it('does not restart when the install fails, and a failed check is a failure, not "no update"', async () => {
    const { check, downloadAndInstall } = await import('./updater');
    bridge.answers.set('plugin:updater|download_and_install', () => Promise.reject('bad signature'));
    await expect(downloadAndInstall({ rid: 1, version: '2.0.0', currentVersion: '1.0.8' })).rejects.toBe(
      'bad signature',
    );
    expect(bridge.calls.map((c) => c.cmd)).not.toContain('plugin:process|restart');

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    bridge.answers.set('plugin:updater|check', () => Promise.reject('offline'));
    await expect(check()).rejects.toBe('offline');
    expect(warn).toHaveBeenCalledWith('Update check failed:', 'offline');
  });
});

describe('menu events', () => {
  it('navigates to known routes and acts on menu actions', async () => {
    const { connectMenu, DOCUMENTATION_URL } = await import('./menu_events');
    const visited: string[] = [];
    const disconnect = connectMenu((path) => visited.push(path));
    bridge.emit('menu-navigate', '/roles-skills');
    bridge.emit('menu-navigate', '/');
    bridge.emit('menu-navigate', '/nowhere');
    bridge.emit('menu-navigate', 42);
    bridge.emit('menu-action', 'new-agent-session');
    bridge.emit('menu-action', 'new-chat');
    bridge.emit('menu-action', 'open-docs');
    bridge.emit('menu-action', 'New-Chat');
    expect(visited).toEqual(['/roles-skills', '/', '/agent', '/']);
    expect(bridge.calls).toEqual([{ cmd: 'plugin:opener|open_url', args: { url: DOCUMENTATION_URL } }]);
    disconnect();
    bridge.emit('menu-navigate', '/git');
    expect(visited).toHaveLength(4);
  });

  it('has a route for every destination of the menu bar', async () => {
    const { ROUTES } = await import('./routes');
    // The sidebar also reaches /activity, which the menu bar does not name.
    expect(ROUTES.map((r) => r.path).sort()).toEqual(
      [
        '/', '/agent', '/search', '/voice', '/roles-skills', '/usage', '/settings', '/workspace',
        '/terminal', '/editor', '/git', '/graph', '/mcp', '/image', '/video', '/gallery',
        '/collections', '/batch', '/extensions', '/activity',
        // reached from the sidebar only
        '/browser', '/model-tools', '/memory', '/database', '/trading', '/missions', '/workflows', '/research',
        '/mission-control', '/sites', '/notes', '/benchmarks',
      ].sort(),
    );
  });
});
