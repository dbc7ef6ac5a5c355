// @vitest-environment happy-dom
// The components panel against a stand-in for the native component library: rows newest first,
// filtered by the search text or the tag that was sent.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import {
  NativeStandIn, button, click, find, mount, root, show, type, unmount,
} from '../../test_support/page_harness';
import { type ComponentRow, ComponentsPanel } from './components';

class FakeComponents extends NativeStandIn {
  rows: ComponentRow[] = [];
  next = 1;

  constructor() {
    super();
    this.answers.set('component_library_list', (args) => {
      const { search, tag } = args as { search?: string; tag?: string };
      return this.rows.filter((row) =>
        search ? `${row.name} ${row.description}`.toLowerCase().includes(search.toLowerCase())
          : tag !== undefined ? (row.tags ?? []).includes(tag) : true) as never;
    });
    this.answers.set('component_library_save', ({ req }) => {
      const row: ComponentRow = {
        id: `component:k${this.next++}`, name: req.name, description: req.description, code: req.code,
        prompt: req.prompt, variant_label: req.variantLabel, tags: req.tags,
      };
      this.rows.unshift(row);
      return row as never;
    });
    this.answers.set('component_library_get', ({ id }) => {
      const row = this.rows.find((r) => r.id === id);
      return row ? (row as never) : Promise.reject(`Component not found: ${id}`);
    });
    this.answers.set('component_library_delete', ({ id }) => {
      this.rows = this.rows.filter((row) => row.id !== id);
      return null;
    });
  }
}

let native: FakeComponents;
beforeEach(() => {
  native = new FakeComponents();
  mount(native);
});
afterEach(unmount);

const names = () => [...root.querySelectorAll('[data-component] .component-name')].map((n) => n.textContent);

describe('the components panel', () => {
  it('saves a component as the whole request and shows its code as text', async () => {
    await show(<ComponentsPanel />);
    expect(find('[data-panel="components"]').textContent).toContain('No components yet.');
    await click(button('New component'));
    expect(button('Save').disabled).toBe(true);
    await type('#component-name', 'Alert');
    await type('#component-code', '<script>alert(1)</script>');
    await type('#component-tags', 'feedback, ');
    await click(button('Save'));
    expect(native.sent('component_library_save')).toEqual([{
      req: { name: 'Alert', description: '', code: '<script>alert(1)</script>', prompt: '', variantLabel: '',
        tags: ['feedback'] },
    }]);
    expect(names()).toEqual(['Alert']);
    // Opening reads the entry from the library, as it is now.
    native.rows[0].prompt = 'a dismissable alert';
    await click(button('Show code'));
    expect(native.sent('component_library_get')).toEqual([{ id: 'component:k1' }]);
    expect(find('.component-code').textContent).toBe('<script>alert(1)</script>');
    expect(find('.component-prompt').textContent).toBe('a dismissable alert');
    expect(root.querySelector('script')).toBeNull();
    await click(button('Hide code'));
    expect(root.querySelector('[data-component-entry]')).toBeNull();
  });

  it('searches by text or by tag, and deletes by the whole record id after asking', async () => {
    native.rows = [
      { id: 'component:a', name: 'Navbar', description: 'Links', code: 'x', tags: ['layout'] },
      { id: 'component:b', name: 'Card', description: 'Pricing', code: 'y', tags: ['cards'] },
    ];
    await show(<ComponentsPanel />);
    await type('#component-search', 'pric');
    await click(button('Search'));
    expect(native.sent('component_library_list').at(-1)).toEqual({ search: 'pric' });
    expect(names()).toEqual(['Card']);

    await type('#component-search', ' layout ');
    await type('#component-search-by', 'tag');
    await click(button('Search'));
    expect(native.sent('component_library_list').at(-1)).toEqual({ tag: 'layout' });
    expect(names()).toEqual(['Navbar']);

    await type('#component-search', '');
    await click(button('Search'));
    expect(native.sent('component_library_list').at(-1)).toEqual({});
    await click(button('Delete', find('[data-component="component:a"]')));
    await click(button('Delete', find('[data-component="component:a"]')));
    expect(native.sent('component_library_delete')).toEqual([{ id: 'component:a' }]);
    expect(names()).toEqual(['Card']);
  });
});
