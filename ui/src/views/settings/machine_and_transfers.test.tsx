// @vitest-environment happy-dom
// The system snapshot, the project sync and the file transfers through the cloud database,
// against a stand-in for the native side.
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  NativeStandIn, button, click, find, mount, root, settle, show, type, unmount,
} from '../../test_support/page_harness';
import { ProjectSyncPanel, type TransferRow, TransfersPanel } from './cloud_transfers';
import { SystemPanel } from './system';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

describe('system snapshot', () => {
  it('takes the report only when asked, shows it and copies its Markdown', async () => {
    const markdown = '# System\n\n**OS:** Linux\n\n| Tool | Version |\n|---|---|\n| Git | git version 2.45 |';
    native.answers.set('generate_system_snapshot', () => ({ markdown, toolCount: 1 }));
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await show(<SystemPanel />);
    expect(native.sent('generate_system_snapshot')).toEqual([]);

    await click(button('Take a system snapshot'));
    expect(native.sent('generate_system_snapshot')).toHaveLength(1);
    expect(find('[data-snapshot]').textContent).toBe(markdown);
    expect(find('[data-snapshot-tools]').textContent).toBe('1 developer tool found.');
    await click(button('Copy as Markdown'));
    expect(writeText).toHaveBeenCalledWith(markdown);
  });
});

describe('project sync', () => {
  it('syncs the project named with the embeddings switch and reports what was copied', async () => {
    native.answers.set('cloud_sync_project', () => ({
      files: 3, functions: 12, calls: 20, contains: 12, embeddings_included: true, embeddings_synced: 12,
    }));
    await show(<ProjectSyncPanel />);
    expect(button('Sync now').disabled).toBe(true);
    await type('#cloud-sync-project', ' kestrune ');
    await click(find<HTMLInputElement>('[data-panel="cloud-sync"] input[type="checkbox"]'));
    await click(button('Sync now'));
    expect(native.sent('cloud_sync_project')).toEqual([{ namespace: 'kestrune', includeEmbeddings: true }]);
    expect(find('[data-sync-summary]').textContent).toContain('3 files, 12 functions, 20 calls');
    expect(find('[data-sync-summary]').textContent).toContain('with 12 embeddings');
  });

  it('shows the refusal when no cloud database is connected', async () => {
    native.answers.set('cloud_sync_project', () => {
      throw 'Not connected to SurrealDB Cloud';
    });
    await show(<ProjectSyncPanel />);
    await type('#cloud-sync-project', 'kestrune');
    await click(button('Sync now'));
    expect(root.textContent).toContain('Not connected to SurrealDB Cloud');
    expect(root.querySelector('[data-sync-summary]')).toBeNull();
  });
});

describe('file transfers', () => {
  it('says calmly that the list needs a cloud connection when none is made', async () => {
    native.answers.set('cloud_list_transfers', () => {
      throw 'Not connected to SurrealDB Cloud. Go to Settings > Cloud Sync to connect.';
    });
    await show(<TransfersPanel />);
    // The native text's "Cloud Sync" is no section of the page: one line names the one that is.
    expect(find('[data-cloud-needed]').textContent).toBe('Not connected to SurrealDB Cloud. Connect in Settings → Cloud database.');
    expect(root.querySelector('[data-error-hint]')).toBeNull();
    expect(root.querySelector('.error')).toBeNull();
  });

  it('sends a picked file as its name and text, saves a waiting one to the path typed and deletes one', async () => {
    let rows: TransferRow[] = [
      { id: 'transfer:a1', path: 'notes.md', size: 5, created_at: '2026-12-01T10:00:00Z', session_id: null, device: 'phone' },
    ];
    native.answers.set('cloud_list_transfers', () => rows);
    native.answers.set('cloud_push_file', ({ path }) => {
      rows = [{ id: 'transfer:b2', path: String(path), size: 2, created_at: '2026-12-01T11:00:00Z', session_id: null, device: 'desktop' }, ...rows];
      return 'transfer:b2';
    });
    native.answers.set('cloud_fetch_transfer', ({ localPath }) => {
      rows = rows.filter((row) => row.id !== 'transfer:a1');
      return `Saved 5 bytes to ${localPath}`;
    });
    native.answers.set('cloud_delete_transfer', ({ transferId }) => {
      rows = rows.filter((row) => row.id !== transferId);
      return null;
    });
    await show(<TransfersPanel />);
    expect(root.querySelectorAll('[data-transfer]')).toHaveLength(1);

    const input = find<HTMLInputElement>('#transfer-file');
    Object.defineProperty(input, 'files', { value: [new File(['hi'], 'plan.txt')], configurable: true });
    await act(() => {
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await settle();
    expect(native.sent('cloud_push_file')).toEqual([{ path: 'plan.txt', content: 'hi' }]);
    expect(root.querySelectorAll('[data-transfer]')).toHaveLength(2);

    const waiting = find('[data-transfer="transfer:a1"]');
    expect(button('Save here', waiting).disabled).toBe(true);
    await type('#transfer-save-transfer\\:a1', '/home/ann/notes.md');
    await click(button('Save here', waiting));
    expect(native.sent('cloud_fetch_transfer')).toEqual([{ transferId: 'transfer:a1', localPath: '/home/ann/notes.md' }]);
    expect(find('[data-transfer-notice]').textContent).toBe('Saved 5 bytes to /home/ann/notes.md');

    const sent = find('[data-transfer="transfer:b2"]');
    await click(button('Delete', sent));
    expect(native.sent('cloud_delete_transfer')).toEqual([]);
    await click(button('Delete', find('[role="group"]')));
    expect(native.sent('cloud_delete_transfer')).toEqual([{ transferId: 'transfer:b2' }]);
    expect(root.textContent).toContain('No files are waiting.');
  });
});
