// @vitest-environment happy-dom
// The file editor against a stand-in for the native file commands: the tree, opening, editing and
// saving, new files, rename, delete after a confirmation naming the path, quick open and find.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, show, type, unmount } from '../../test_support/page_harness';
import { FilesPanel } from './files';

let native: NativeStandIn;
const text = (content: string) => ({
  content,
  size: content.length,
  isBinary: false,
  lineCount: content.split('\n').length,
  extension: 'ts',
  mimeHint: 'text/typescript',
});

beforeEach(() => {
  native = new NativeStandIn();
  native.answers
    .set('fs_list_dir', ({ path }) =>
      path === '/p'
        ? [
            { name: 'src', path: '/p/src', isDir: true, size: 0, modified: 0 },
            { name: 'a.ts', path: '/p/a.ts', isDir: false, size: 3, modified: 0 },
          ]
        : [{ name: 'b.ts', path: '/p/src/b.ts', isDir: false, size: 3, modified: 0 }],
    )
    .set('fs_read_file', ({ path }) => text(`// ${path}`))
    .set('fs_list_all_files', () => ['a.ts', 'src/b.ts'])
    .set('fs_search_in_files', () => [
      { filePath: 'src/b.ts', line: 1, column: 4, lineContent: '// /p/src/b.ts', matchLength: 2 },
    ]);
  mount(native);
});

afterEach(unmount);

async function openRoot() {
  await show(<FilesPanel />);
  await type('#editor-root', '/p');
  await click(button('Open folder'));
}

describe('files', () => {
  it('browses the tree, edits and saves a file', async () => {
    await openRoot();
    expect(native.sent('fs_list_dir')).toEqual([{ path: '/p' }]);
    await click(button('▸ src'));
    expect(find('[data-tree-path="/p/src/b.ts"]').textContent).toBe('b.ts');
    await click(button('a.ts'));
    expect((find('#editor-text') as HTMLTextAreaElement).value).toBe('// /p/a.ts');
    expect(button('Save').disabled).toBe(true);
    await type('#editor-text', 'changed');
    await click(button('Save'));
    expect(native.sent('fs_write_file')).toEqual([{ path: '/p/a.ts', content: 'changed' }]);
    expect(find('[data-editor-saved]').textContent).toBe('Saved /p/a.ts');
    expect(window.localStorage.getItem('kestrune.editor.root')).toBe('/p');
  });

  it('creates, renames and deletes only after a confirmation naming the path', async () => {
    await openRoot();
    await click(button('▸ src'));
    await type('#editor-new-name', 'new.ts');
    await click(button('New file'));
    expect(native.sent('fs_create_file')).toEqual([{ path: '/p/src/new.ts' }]);
    expect(find('[data-editor-file]').dataset.editorFile).toBe('/p/src/new.ts');

    await click(button('Rename'));
    await type('#editor-rename', 'renamed.ts');
    await click(button('Rename file'));
    expect(native.sent('fs_rename')).toEqual([{ oldPath: '/p/src/new.ts', newPath: '/p/src/renamed.ts' }]);

    await click(button('Delete'));
    expect(native.sent('fs_delete')).toEqual([]);
    expect(find('.confirm').textContent).toContain('Delete /p/src/renamed.ts for good?');
    await click(button('Delete for good'));
    expect(native.sent('fs_delete')).toEqual([{ path: '/p/src/renamed.ts' }]);
    expect(document.querySelector('[data-editor-file]')).toBeNull();
  });

  it('opens files through quick open and find in files, and shows refusals', async () => {
    await openRoot();
    await type('#quick-open', 'b.t');
    await click(find('[data-quick-open="src/b.ts"]'));
    expect(native.sent('fs_read_file').at(-1)).toEqual({ path: '/p/src/b.ts' });

    await type('#find-query', '/p');
    await click(button('Find'));
    expect(native.sent('fs_search_in_files')).toEqual([{ root: '/p', query: '/p', caseSensitive: false, isRegex: false }]);
    expect(find('[data-find-count]').textContent).toBe('1 match.');
    native.answers.set('fs_read_file', () => Promise.reject('File too large (11.8 MB). Maximum supported size is 10 MB.'));
    await click(find('[data-find-match="src/b.ts:1"]'));
    expect(find('.editor-main > [role=alert]').textContent).toContain('File too large');
  });
});
