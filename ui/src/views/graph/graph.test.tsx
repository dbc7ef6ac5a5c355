// @vitest-environment happy-dom
// The Code Graph page against a stand-in for the native graph commands: an ingest with its live
// progress and failed files, the project list, clearing a project.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import type { RouteInfo } from '../../routes';
import { CodeGraphView } from './page';
import { IDLE, fold } from './progress';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

const info = { path: '/graph', title: 'Code Graph', section: 'Dev Tools', holds: '', page: CodeGraphView } as RouteInfo;

describe('code graph', () => {
  it('ingests with live progress, lists failed files and reloads the projects', async () => {
    let projects: unknown[] = [];
    native.answers.set('graph_list_projects', () => projects as never);
    let finish: (value: never) => void = () => {};
    native.answers.set('graph_ingest', () => new Promise((resolve) => (finish = resolve)));
    await show(<CodeGraphView info={info} />);
    expect(root.textContent).toContain('No project has been ingested yet.');

    await type('#graph-project', 'demo');
    await type('#graph-folder', '/src/demo');
    await click(button('Ingest'));
    expect(native.sent('graph_ingest')).toEqual([{ namespace: 'demo', directoryPath: '/src/demo', storeCode: true }]);

    native.emit('graph-ingest-progress', { type: 'started', total_files: 3 });
    native.emit('graph-ingest-progress', { type: 'file_processed', path: 'a.go', functions: 2, current: 1, total: 3 });
    native.emit('graph-ingest-progress', { type: 'error', message: 'Parse error for b.go: stream did not contain valid UTF-8' });
    await settle();
    expect(find('[data-graph-phase]').textContent).toBe('Parsing 2 of 3: a.go');
    expect(find<HTMLProgressElement>('progress').value).toBe(2);
    expect(find('[data-graph-failures]').textContent).toContain('Parse error for b.go');

    native.emit('graph-ingest-progress', { type: 'writing', files: 2, functions: 5, calls: 7 });
    await settle();
    expect(find('[data-graph-phase]').textContent).toBe('Writing 2 files, 5 symbols, 7 calls…');

    const completed = { type: 'completed', files: 2, functions: 5, call_edges: 4, containment_edges: 5, duration_ms: 1200 };
    native.emit('graph-ingest-progress', completed);
    projects = [{ name: 'demo', path: '/src/demo', last_ingested: '2026-01-02T03:04:05Z',
                  stats: { files: 2, functions: 5, call_edges: 4, containment_edges: 5 } }];
    finish(completed as never);
    await settle();
    expect(find('[data-graph-phase]').textContent).toBe(
      'Ingested 2 files: 5 symbols, 4 call edges, 5 containment edges in 1,200 ms.');
    const row = find('[data-project="demo"]');
    expect(row.textContent).toContain('/src/demo');
    expect([...row.querySelectorAll('td')].slice(1, 4).map((td) => td.textContent)).toEqual(['2', '5', '4']);
  });

  it('shows the error of a failed ingest and clears a project after confirmation', async () => {
    native.answers.set('graph_list_projects', () => [{ name: 'old', path: '/x', stats: { functions: 1 } }] as never);
    native.answers.set('graph_ingest', () => Promise.reject('missing field `directoryPath`'));
    await show(<CodeGraphView info={info} />);
    await type('#graph-project', 'p');
    await type('#graph-folder', '/f');
    await click(button('Ingest'));
    expect(find('[role="alert"]').textContent).toBe('missing field `directoryPath`');

    await click(button('Clear…'));
    await click(button('Clear graph'));
    expect(native.sent('graph_clear')).toEqual([{ namespace: 'old' }]);
    expect(native.sent('graph_list_projects').length).toBe(2);
  });

  it('fills the folder and a project name from the folder chooser', async () => {
    native.answers.set('graph_list_projects', () => [] as never);
    native.invoke = (async (cmd: string, args: Record<string, unknown> = {}) => {
      native.calls.push({ cmd, args });
      if (cmd === 'plugin:dialog|open') return '/home/me/code/kestrel';
      return native.answers.get(cmd)?.(args) ?? null;
    }) as typeof native.invoke;
    mount(native);
    await show(<CodeGraphView info={info} />);
    await click(button('Choose…'));
    expect(find<HTMLInputElement>('#graph-folder').value).toBe('/home/me/code/kestrel');
    expect(find<HTMLInputElement>('#graph-project').value).toBe('kestrel');
    expect(native.calls.find((c) => c.cmd === 'plugin:dialog|open')?.args).toEqual({ directory: true, title: 'Folder to ingest' });
  });

  it('finds a standard library folder for the ingest, or says there is none', async () => {
    native.answers.set('graph_list_projects', () => [] as never);
    let found: string | null = '/usr/lib/go-1.22/src';
    native.answers.set('detect_stdlib_path', () => found as never);
    await show(<CodeGraphView info={info} />);
    await click(button('Find'));
    expect(native.sent('detect_stdlib_path')[0]).toEqual({ candidates: expect.arrayContaining(['/usr/lib/go-*/src']) });
    expect(find<HTMLInputElement>('#graph-folder').value).toBe('/usr/lib/go-1.22/src');
    expect(find<HTMLInputElement>('#graph-project').value).toBe('go-stdlib');

    found = null;
    await type('#graph-stdlib', 'Python');
    await click(button('Find'));
    expect(find('[data-graph-stdlib-note]').textContent).toBe('No Python standard library found on this machine.');
    expect(find<HTMLInputElement>('#graph-folder').value).toBe('/usr/lib/go-1.22/src');
  });

  it('counts a failed file in the progress', () => {
    let view = fold(IDLE, { type: 'started', total_files: 2 });
    view = fold(view, { type: 'error', message: 'x' });
    view = fold(view, { type: 'file_processed', path: 'b.go', functions: 0, current: 2, total: 2 });
    expect(view).toMatchObject({ phase: 'parsing', current: 2, total: 2, failures: ['x'] });
  });
});
