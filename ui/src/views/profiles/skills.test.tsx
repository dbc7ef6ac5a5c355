// @vitest-environment happy-dom
// The skills panel against a stand-in for the native skill library: one record per id, newest
// first, `updatedAt` stamped on save, searches answered from what was sent.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import {
  NativeStandIn, button, click, find, mount, root, settle, show, type, unmount,
} from '../../test_support/page_harness';
import { type Skill, SkillsPanel, tagsOf } from './skills';

function stored(fields: Partial<Skill> & { id: string; name: string }): Skill {
  return {
    description: '', tags: [], examplePrompt: '', systemPromptSnippet: null, profileIds: [], createdAt: 10,
    updatedAt: 10, ...fields,
  };
}

class FakeLibrary extends NativeStandIn {
  files = new Map<string, Skill>();
  clock = 9_000;

  constructor() {
    super();
    const all = () => [...this.files.values()].sort((a, b) => b.createdAt - a.createdAt);
    this.answers.set('list_skills', all);
    this.answers.set('search_skills', ({ query, tags }) =>
      all().filter((skill) =>
        (!tags || skill.tags.some((tag) => tags.includes(tag))) &&
        query.toLowerCase().split(/\s+/).filter(Boolean).every((term) =>
          `${skill.name} ${skill.description}`.toLowerCase().includes(term))));
    this.answers.set('save_skill', ({ skill }) => {
      const record = { ...structuredClone(skill), updatedAt: ++this.clock };
      this.files.set(record.id, record);
      return record;
    });
    this.answers.set('delete_skill', ({ id }) => {
      if (id.includes('/')) return Promise.reject(`Invalid skill id: ${id}`);
      this.files.delete(id);
      return null;
    });
  }
}

let native: FakeLibrary;
beforeEach(() => {
  native = new FakeLibrary();
  mount(native);
});
afterEach(unmount);

const panel = () => find('[data-panel="skills"]');
const rows = () =>
  [...root.querySelectorAll<HTMLElement>('[data-skill]')].map((row) => [
    row.dataset.skill, row.querySelector('.skill-name')?.textContent,
    row.querySelector('.skill-tags')?.textContent ?? null,
  ]);

describe('the skills panel', () => {
  it('lists the library newest first and follows skills an agent creates', async () => {
    native.files.set('a', stored({ id: 'a', name: 'Older', createdAt: 1 }));
    native.files.set('b', stored({ id: 'b', name: 'Newer', tags: ['ops', 'ci'], createdAt: 5 }));
    await show(<SkillsPanel />);
    expect(rows()).toEqual([['b', 'Newer', 'ops, ci'], ['a', 'Older', null]]);

    native.files.set('c', stored({ id: 'c', name: 'From an agent', createdAt: 9 }));
    native.emit('skills-changed', null);
    await settle();
    expect(rows()[0][0]).toBe('c');
  });

  it('saves a new skill whole and an edited one with its id, creation time and profiles kept', async () => {
    await show(<SkillsPanel />);
    expect(panel().textContent).toContain('No skills yet.');
    await click(button('New skill'));
    expect(button('Save').disabled).toBe(true);
    await type('#skill-name', 'Release notes');
    await type('#skill-description', 'Writes notes from commits');
    await type('#skill-tags-field', ' writing, , git ');
    await type('#skill-example', 'Write the notes for v2');
    await click(button('Save'));

    const [sent] = native.sent('save_skill');
    expect(Object.keys(sent.skill)).toEqual([
      'id', 'name', 'description', 'tags', 'examplePrompt', 'systemPromptSnippet', 'profileIds', 'createdAt',
      'updatedAt',
    ]);
    expect(sent.skill.id).toMatch(/^skill-[0-9a-f]{8}$/);
    expect(sent.skill).toMatchObject({ tags: ['writing', 'git'], systemPromptSnippet: null, profileIds: [] });
    expect(root.querySelector('[role=status]')?.textContent).toBe('Saved “Release notes”.');
    expect(rows()).toEqual([[sent.skill.id, 'Release notes', 'writing, git']]);

    native.files.set('old', stored({ id: 'old', name: 'Old', profileIds: ['p1'], createdAt: 3 }));
    native.emit('skills-changed', null);
    await settle();
    await click(button('Edit', find('[data-skill="old"]')));
    await type('#skill-snippet', 'Be brief.');
    await click(button('Save'));
    const edited = native.sent('save_skill')[1].skill;
    expect(edited).toMatchObject({ id: 'old', createdAt: 3, profileIds: ['p1'], systemPromptSnippet: 'Be brief.' });
  });

  it('searches by words and tags, and shows everything again', async () => {
    native.files.set('a', stored({ id: 'a', name: 'Deploy', tags: ['ops'] }));
    native.files.set('b', stored({ id: 'b', name: 'Docs', tags: ['writing'] }));
    await show(<SkillsPanel />);
    await type('#skill-search', 'dep');
    await click(button('Search'));
    expect(native.sent('search_skills')).toEqual([{ query: 'dep', tags: null }]);
    expect(rows().map((row) => row[0])).toEqual(['a']);

    await type('#skill-search', '');
    await type('#skill-tags', 'writing, nothing');
    await click(button('Search'));
    expect(native.sent('search_skills')[1]).toEqual({ query: '', tags: ['writing', 'nothing'] });
    expect(rows().map((row) => row[0])).toEqual(['b']);

    await type('#skill-tags', 'none');
    await click(button('Search'));
    expect(panel().textContent).toContain('No skill matches.');
    await click(button('Show all'));
    expect(rows().length).toBe(2);
  });

  it('deletes after asking, and shows a refusal as it comes', async () => {
    native.files.set('keep', stored({ id: 'keep', name: 'Keep' }));
    native.files.set('a/b', stored({ id: 'a/b', name: 'Odd', createdAt: 20 }));
    await show(<SkillsPanel />);
    await click(button('Delete', find('[data-skill="keep"]')));
    await click(button('Keep'));
    expect(native.sent('delete_skill')).toEqual([]);
    await click(button('Delete', find('[data-skill="keep"]')));
    await click(button('Delete', find('[data-skill="keep"]')));
    expect(native.sent('delete_skill')).toEqual([{ id: 'keep' }]);
    expect(rows().map((row) => row[0])).toEqual(['a/b']);

    await click(button('Delete', find('[data-skill="a/b"]')));
    await click(button('Delete', find('[data-skill="a/b"]')));
    expect(root.querySelector('[role=alert]')?.textContent).toBe('Invalid skill id: a/b');
  });

  it('syncs the library and says where it went, or why not', async () => {
    await show(<SkillsPanel />);
    native.answers.set('sync_skills_to_collection', () => Promise.reject('API key not configured'));
    await click(button('Sync to collection'));
    expect(root.querySelector('[role=alert]')?.textContent).toBe('API key not configured');
    native.answers.set('sync_skills_to_collection', () => 'col-7');
    await click(button('Sync to collection'));
    expect(root.querySelector('[role=status]')?.textContent).toBe('Synced the library to the collection col-7.');
    expect(root.querySelector('[role=alert]')).toBeNull();
  });

  it('reads tags from a comma-separated field', () => {
    expect(tagsOf('')).toEqual([]);
    expect(tagsOf(' a ,b,, c ')).toEqual(['a', 'b', 'c']);
  });
});
