// @vitest-environment happy-dom
// The notes page against a stand-in for the native Joplin commands: connecting, the notebooks,
// a search and a saved note.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, show, type, unmount } from '../../test_support/page_harness';
import { NotesPanel } from './panel';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  native.answers
    .set('joplin_ping', () => true)
    .set('joplin_list_notebooks', () => [
      { id: 'w', title: 'Work', parent_id: null },
      { id: 'p', title: 'Plans', parent_id: 'w' },
    ])
    .set('joplin_search', () => ({
      notes: [{ id: 'n1', title: 'Roadmap', body: 'ship it', parent_id: 'p', updated_time: null }], total: 1 }))
    .set('joplin_save_note', ({ title }) => ({ id: 'n2', title, notebook: 'AI Notes' }));
  mount(native);
});

afterEach(unmount);

describe('notes', () => {
  it('connects and lists the notebooks, searches and saves', async () => {
    await show(<NotesPanel />);
    await click(button('Connect'));
    expect(find('[data-notes-found]').textContent).toBe('Joplin answers.');
    expect(find('[data-notebook=p]').textContent).toBe('Plans (in Work)');

    await type('#notes-query', 'roadmap');
    await click(button('Search'));
    expect(native.sent('joplin_search')).toEqual([{ query: 'roadmap' }]);
    expect(find('[data-notes-total]').textContent).toBe('1 note found.');
    expect(find('[data-note=n1]').textContent).toContain('ship it');

    await type('#notes-title', 'Idea');
    await type('#notes-body', 'text');
    await click(button('Save note'));
    expect(native.sent('joplin_save_note')).toEqual([{ title: 'Idea', body: 'text', notebook: null }]);
    expect(find('[data-notes-saved]').textContent).toBe('Saved "Idea" to AI Notes.');
  });

  it('shows why Joplin cannot be reached', async () => {
    native.answers.set('joplin_ping', () =>
      Promise.reject('No Joplin API token set. Add your token in Settings \u2192 API Keys \u2192 Joplin.'));
    await show(<NotesPanel />);
    await click(button('Connect'));
    expect(find('[data-notes-status] [role=alert]').textContent).toContain('No Joplin API token set.');
    expect(native.sent('joplin_list_notebooks')).toEqual([]);
  });
});
