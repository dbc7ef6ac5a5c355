// @vitest-environment happy-dom
// The file editor against a stand-in for the native file commands: the tree, opening, editing and
// saving, new files, rename, delete after a confirmation naming the path, quick open and find.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { UnsavedQuestion } from '../../controls/unsaved_question';
import { useRoute } from '../../router';
import { CLOSE_REQUESTED, guardClose, guardUnload } from '../../stores/unsaved';
import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import { FilesPanel, resetKeptOffer } from './files';
import { KEEP_DELAY_MS, lineCount, recoveryClock, recoveryIdle, resetRecovery } from './recovery';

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
  resetKeptOffer();
  resetRecovery();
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

  it('names the folder new items go in, its last part kept whole, the whole path as its tooltip', async () => {
    await openRoot();
    const hint = () => find('[data-editor-folder] [data-path]');
    expect(hint().title).toBe('/p');
    await click(button('▸ src'));
    expect(find('[data-editor-folder]').textContent).toBe('New items go in /p/src');
    expect(hint().title).toBe('/p/src');
    expect(hint().querySelector('.path-tail')!.textContent).toBe('/src');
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

// The Editor as the app shows it: on its route, with the question before unsaved edits go.
function EditorRoute() {
  const route = useRoute();
  return (
    <>
      {route === '/editor' ? <FilesPanel /> : <p data-elsewhere>{route}</p>}
      <UnsavedQuestion />
    </>
  );
}

async function goTo(route: string) {
  window.location.hash = route;
  window.dispatchEvent(new HashChangeEvent('hashchange'));
  await settle();
}

describe('unsaved edits', () => {
  const editA = async () => {
    await click(button('a.ts'));
    await type('#editor-text', 'edited');
  };
  const question = () => root.querySelector('[data-dialog="unsaved"]');
  const shownText = () => (find('#editor-text') as HTMLTextAreaElement).value;

  beforeEach(async () => {
    window.location.hash = '#/editor';
    await show(<EditorRoute />);
    await type('#editor-root', '/p');
    await click(button('Open folder'));
  });

  it('asks before leaving the page; Cancel keeps the edits on the page', async () => {
    await editA();
    await goTo('/git');
    expect(question()?.textContent).toContain('The changes to /p/a.ts are not saved');
    expect(window.location.hash).toBe('#/editor');
    await click(button('Cancel', question()!));
    expect(question()).toBeNull();
    expect(root.querySelector('[data-elsewhere]')).toBeNull();
    expect(shownText()).toBe('edited');
    expect(native.sent('fs_write_file')).toEqual([]);
  });

  it.each([
    ['Save', [{ path: '/p/a.ts', content: 'edited' }], 'edited'],
    ["Don't save", [], '// /p/a.ts'],
  ])('leaves the page after %s, and the page shows the file as it then is on coming back', async (choice, written, after) => {
    await editA();
    await goTo('/git');
    await click(button(choice, question()!));
    expect(question()).toBeNull();
    expect(find('[data-elsewhere]').textContent).toBe('/git');
    expect(native.sent('fs_write_file')).toEqual(written);
    await goTo('/editor');
    expect(shownText()).toBe(after);
    await goTo('/chat');
    expect(question()).toBeNull();
  });

  it('keeps the question when the save fails, and says why', async () => {
    native.answers.set('fs_write_file', () => Promise.reject('Permission denied: /p/a.ts'));
    await editA();
    await goTo('/git');
    await click(button('Save', question()!));
    expect(question()?.textContent).toContain('Permission denied: /p/a.ts');
    expect(root.querySelector('[data-elsewhere]')).toBeNull();
  });

  it('asks before another file or Close replaces the edited one', async () => {
    await editA();
    await click(button('▸ src'));
    await click(button('b.ts'));
    expect(question()).not.toBeNull();
    await click(button('Cancel'));
    expect(find('[data-editor-file]').getAttribute('data-editor-file')).toBe('/p/a.ts');
    expect(shownText()).toBe('edited');
    await click(button('Close'));
    await click(button("Don't save"));
    expect(root.querySelector('[data-editor-file]')).toBeNull();
    // Nothing unsaved: Close and leaving ask nothing.
    await click(button('a.ts'));
    await click(button('Close'));
    expect(question()).toBeNull();
    expect(root.querySelector('[data-editor-file]')).toBeNull();
  });

  it('asks the window before it closes with unsaved edits, and not otherwise', async () => {
    const stop = guardUnload();
    const closing = () => {
      const event = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    try {
      await click(button('a.ts'));
      expect(closing()).toBe(false);
      await type('#editor-text', 'edited');
      expect(closing()).toBe(true);
      await click(button('Save'));
      expect(closing()).toBe(false);
    } finally {
      stop();
    }
  });

  it('keeps the window on its close request with unsaved edits and asks; Cancel stays, Save writes and quits', async () => {
    let quits = 0;
    const stop = guardClose(() => void quits++);
    const requestClose = async () => {
      const event = new Event(CLOSE_REQUESTED, { cancelable: true });
      window.dispatchEvent(event);
      await settle();
      return event.defaultPrevented;
    };
    try {
      await click(button('a.ts'));
      expect(await requestClose()).toBe(false);
      expect(question()).toBeNull();
      await type('#editor-text', 'edited');
      expect(await requestClose()).toBe(true);
      expect(question()?.textContent).toContain('The changes to /p/a.ts are not saved');
      await click(button('Cancel', question()!));
      expect(question()).toBeNull();
      expect(quits).toBe(0);
      expect(shownText()).toBe('edited');
      expect(await requestClose()).toBe(true);
      await click(button('Save', question()!));
      expect(native.sent('fs_write_file')).toEqual([{ path: '/p/a.ts', content: 'edited' }]);
      expect(quits).toBe(1);
    } finally {
      stop();
    }
  });

  it('saves with Ctrl+S wherever the focus is, and only what changed', async () => {
    const press = async () => {
      const event = new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true });
      find('#quick-open').dispatchEvent(event);
      await settle();
      return event.defaultPrevented;
    };
    await click(button('a.ts'));
    expect(await press()).toBe(true);
    expect(native.sent('fs_write_file')).toEqual([]);
    await type('#editor-text', 'edited');
    expect(await press()).toBe(true);
    expect(native.sent('fs_write_file')).toEqual([{ path: '/p/a.ts', content: 'edited' }]);
    expect(find('[data-editor-saved]').textContent).toBe('Saved /p/a.ts');
  });

  it('keeps the open file and its edits in the page store across a page change', async () => {
    await editA();
    unmount();
    mount(native, { keepStores: true });
    await show(<FilesPanel />);
    expect(find('[data-editor-file]').getAttribute('data-editor-file')).toBe('/p/a.ts');
    expect(shownText()).toBe('edited');
    expect(find('.editor-path').textContent).toContain('•');
  });
});

describe('unsaved text kept for the next start', () => {
  // The clock of the keeping, driven by hand.
  let pending: { work: () => void; ms: number }[] = [];
  const realClock = { ...recoveryClock };
  beforeEach(() => {
    pending = [];
    recoveryClock.later = (work, ms) => {
      const entry = { work, ms };
      pending.push(entry);
      return entry;
    };
    recoveryClock.cancel = (handle) => {
      pending = pending.filter((entry) => entry !== handle);
    };
  });
  afterEach(() => Object.assign(recoveryClock, realClock));
  const rest = async () => {
    const due = pending;
    pending = [];
    for (const entry of due) entry.work();
    await recoveryIdle();
    await settle();
  };
  const kept = () => native.calls.filter((call) => call.cmd.startsWith('editor_recovery_') && call.cmd !== 'editor_recovery_load');

  it('counts the lines of the text as it is typed, as the file commands do', async () => {
    const cases: [string, number][] = [
      ['', 0],
      ['one', 1],
      ['one\n', 1],
      ['one\ntwo', 2],
      ['one\n\n', 2],
      ['a\r\nb\r\n', 2],
      ['\n', 1],
    ];
    for (const [text, lines] of cases) expect(lineCount(text), JSON.stringify(text)).toBe(lines);
    await openRoot();
    await click(button('a.ts'));
    const status = () => find('[data-editor-file] .row.spread .muted').textContent;
    expect(status()).toBe('1 line · text/typescript');
    await type('#editor-text', 'first\nsecond');
    expect(status()).toBe('2 lines · text/typescript');
    await click(button('Save'));
    expect(status()).toBe('2 lines · text/typescript');
  });

  it('keeps the text once the typing rests, and forgets it when saved or discarded', async () => {
    await openRoot();
    await click(button('a.ts'));
    await type('#editor-text', 'draft');
    await type('#editor-text', 'draft two');
    expect(kept()).toEqual([]);
    expect(pending.map((entry) => entry.ms)).toEqual([KEEP_DELAY_MS]);
    await rest();
    expect(kept()).toEqual([{ cmd: 'editor_recovery_save', args: { path: '/p/a.ts', text: 'draft two' } }]);

    await click(button('Save'));
    expect(kept().map((call) => call.cmd)).toEqual(['editor_recovery_save', 'editor_recovery_clear']);

    // Typed back to what the file holds: nothing is unsaved, so nothing is kept.
    await type('#editor-text', 'again');
    await type('#editor-text', 'draft two');
    await rest();
    expect(kept().map((call) => call.cmd)).toEqual(['editor_recovery_save', 'editor_recovery_clear']);

    await type('#editor-text', 'to be dropped');
    await rest();
    await show(<EditorRoute />);
    window.location.hash = '#/elsewhere';
    await settle();
    await click(button("Don't save", find('[data-dialog=unsaved]')));
    await recoveryIdle();
    expect(kept().map((call) => call.cmd)).toEqual([
      'editor_recovery_save',
      'editor_recovery_clear',
      'editor_recovery_save',
      'editor_recovery_clear',
    ]);
  });

  it('offers the text an earlier run kept, restores it as an unsaved edit, or discards it', async () => {
    native.answers.set('editor_recovery_load', () => ({ path: '/p/src/b.ts', text: 'kept\ntext' }));
    await openRoot();
    const offer = () => document.querySelector<HTMLElement>('[data-editor-kept]');
    expect(offer()?.textContent).toContain('Unsaved changes to /p/src/b.ts were kept when Kestrune last ended (2 lines).');
    await click(button('Restore', offer()!));
    expect(offer()).toBeNull();
    expect((find('#editor-text') as HTMLTextAreaElement).value).toBe('kept\ntext');
    expect(find('[data-editor-file]').dataset.editorFile).toBe('/p/src/b.ts');
    expect(button('Save').disabled).toBe(false);
    await click(button('Save'));
    await recoveryIdle();
    expect(native.sent('fs_write_file')).toEqual([{ path: '/p/src/b.ts', content: 'kept\ntext' }]);
    expect(kept().map((call) => call.cmd)).toEqual(['editor_recovery_clear']);
  });

  it('discards what an earlier run kept, and says why a kept file cannot be read', async () => {
    native.answers.set('editor_recovery_load', () => ({ path: '/p/a.ts', text: 'old' }));
    await openRoot();
    await click(button('Discard', find('[data-editor-kept]')));
    await recoveryIdle();
    expect(document.querySelector('[data-editor-kept]')).toBeNull();
    expect(kept().map((call) => call.cmd)).toEqual(['editor_recovery_clear']);

    resetKeptOffer();
    unmount();
    mount(native);
    native.answers.set('editor_recovery_load', () => Promise.reject('Failed to read the unsaved text kept in /d/editor-recovery.json: bad'));
    await openRoot();
    expect(find('[data-editor-kept] .error').textContent).toBe('Failed to read the unsaved text kept in /d/editor-recovery.json: bad');
  });
});
