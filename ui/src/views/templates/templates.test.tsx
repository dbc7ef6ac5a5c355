// @vitest-environment happy-dom
// The Image page's template picker and "My templates" manager against a stand-in for the native
// template store that keeps templates as the real one does: unique names, the version raised
// by every update, exports as the exchange document and imports renamed " (2)" on a clash.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { findRoute } from '../../routes';
import {
  NativeStandIn, button, click, find, mount, root, show, type, unmount,
} from '../../test_support/page_harness';
import { ImageView } from '../image/page';
import type { UserTemplate } from './commands';

const NO_GENERATOR = 'folium not available. Either link the static library or install the pdf-gen CLI.';
const INSTALL_GENERATOR = 'Exporting a template card needs the PDF generator pdf-gen, which was not found. Install '
  + 'pdf-gen so that it is on your PATH, or set FOLIUM_BIN to the full path of the program, then try again.';

class FakeStore extends NativeStandIn {
  templates: UserTemplate[] = [];
  next = 1;
  dialogAnswer: string | null = null;
  generator = { available: true, path: '/usr/bin/pdf-gen', message: '' };

  constructor() {
    super();
    const named = (name: string, except = '') => this.templates.some((t) => t.name === name && t.id !== except);
    const byId = (id: string) => {
      const found = this.templates.find((t) => t.id === id);
      return found ?? Promise.reject(`Template not found: ${id}`);
    };
    const add = (fields: Omit<UserTemplate, 'id' | 'category' | 'createdAt' | 'version' | 'exampleImagePath'>) => {
      const made: UserTemplate = {
        id: `usr_0000000${this.next++}`, category: 'user', createdAt: '2025-03-01T10:00:00Z', exampleImagePath: null,
        version: 1, ...fields,
      };
      this.templates.push(made);
      return structuredClone(made);
    };
    this.answers.set('list_user_templates', () =>
      this.templates.map((t) => ({
        id: t.id, name: t.name, description: t.description, category: t.category, author: t.author, tags: t.tags,
        hasExampleImage: t.exampleImagePath !== null,
      })));
    this.answers.set('get_user_template', ({ id }) => byId(id));
    this.answers.set('create_user_template', (a) => {
      if (named(a.name)) return Promise.reject(`A template named '${a.name}' already exists`);
      return add({ name: a.name, description: a.description, prefix: a.prefix, suffix: a.suffix, author: a.author,
        tags: a.tags, examplePrompt: a.examplePrompt ?? null });
    });
    this.answers.set('update_user_template', async (a) => {
      const t = await byId(a.id);
      if (a.name != null && a.name !== t.name && named(a.name, t.id))
        return Promise.reject(`A template named '${a.name}' already exists`);
      for (const key of ['name', 'description', 'prefix', 'suffix', 'author', 'tags', 'examplePrompt',
        'exampleImagePath'] as const)
        if (a[key] != null) (t as unknown as Record<string, unknown>)[key] = a[key];
      t.version += 1;
      return structuredClone(t);
    });
    this.answers.set('delete_user_template', ({ id }) => {
      this.templates = this.templates.filter((t) => t.id !== id);
      return null;
    });
    this.answers.set('export_user_template', async ({ id }) => {
      const t = await byId(id);
      return JSON.stringify({ format: 'TX-TPL-V1', template: { name: t.name, description: t.description,
        prefix: t.prefix, suffix: t.suffix, author: t.author, tags: t.tags, examplePrompt: t.examplePrompt } }, null, 2);
    });
    this.answers.set('import_user_template', ({ payloadJson }) => {
      const payload = JSON.parse(payloadJson);
      let name = payload.template.name;
      for (let n = 2; named(name); n++) name = `${payload.template.name} (${n})`;
      return add({ ...payload.template, name, examplePrompt: payload.template.examplePrompt ?? null });
    });
    this.answers.set('extract_template_from_pdf', () =>
      '{"format":"TX-TPL-V1","template":{"name":"Card","description":"","prefix":"P","suffix":"","author":"","tags":[]}}');
    this.answers.set('export_template_pdf', () => Promise.reject(NO_GENERATOR));
    this.answers.set('pdf_generator_status', () => structuredClone(this.generator));
  }

  override invoke = async (cmd: string, args: Record<string, unknown> = {}) => {
    if (cmd.startsWith('plugin:dialog|')) {
      this.calls.push({ cmd, args: structuredClone(args) });
      return this.dialogAnswer;
    }
    const answer = this.answers.get(cmd);
    this.calls.push({ cmd, args: structuredClone(args) });
    return answer ? answer(args) : Promise.reject(`unknown command ${cmd}`);
  };
}

let native: FakeStore;

beforeEach(() => {
  native = new FakeStore();
  mount(native);
});

afterEach(unmount);

async function showPage() {
  await show(<ImageView info={findRoute('/image')!} />);
}

const rows = () =>
  [...root.querySelectorAll<HTMLElement>('[data-template]')].map((row) => [
    row.querySelector('.template-name')?.textContent,
    [...row.querySelectorAll('.badge')].map((b) => b.textContent),
  ]);

async function create(name: string, tags: string) {
  await click(button('New template'));
  await type('#template-name', name);
  await type('#template-prefix', 'Oil painting of');
  await type('#template-suffix', 'warm light');
  await type('#template-tags', tags);
  await click(button('Save'));
}

describe('my templates', () => {
  it('creates templates with their tags and refuses a taken name with the store’s words', async () => {
    await showPage();
    expect(find('[data-panel="templates"]').textContent).toContain('No templates yet.');
    await create('Mood board', ' paint, warm ,, ');
    expect(rows()).toEqual([['Mood board', ['paint', 'warm']]]);
    expect(native.sent('create_user_template')[0]).toEqual({
      name: 'Mood board', description: '', prefix: 'Oil painting of', suffix: 'warm light', author: '',
      tags: ['paint', 'warm'], examplePrompt: null,
    });
    await create('Mood board', '');
    expect(find('[data-panel="template-form"] [role=alert]').textContent).toBe(
      "A template named 'Mood board' already exists");
  });

  it('sends only what an edit changed', async () => {
    await showPage();
    await create('Mood board', 'paint');
    await click(button('Edit', find('[data-template="usr_00000001"]')));
    await type('#template-tags', 'oil');
    await click(button('Save'));
    expect(native.sent('update_user_template')).toEqual([{
      id: 'usr_00000001', name: null, description: null, prefix: null, suffix: null, author: null, tags: ['oil'],
      examplePrompt: null, exampleImagePath: null,
    }]);
    expect(rows()).toEqual([['Mood board', ['oil']]]);
  });

  it('exports a template as JSON and imports it back as a numbered copy', async () => {
    await showPage();
    await create('Mood board', 'paint');
    await click(button('Export JSON', find('[data-template="usr_00000001"]')));
    const text = find<HTMLTextAreaElement>('#template-export-text').value;
    expect(JSON.parse(text).format).toBe('TX-TPL-V1');
    await type('#template-import-text', text);
    await click(button('Import', find('[data-panel="template-import"]')));
    expect(rows().map((r) => r[0])).toEqual(['Mood board', 'Mood board (2)']);
    expect(find('[data-panel="templates"] [role=status]').textContent).toBe('Imported “Mood board (2)”.');
  });

  it('imports a PDF card chosen in the dialog and keeps its path as the source', async () => {
    await showPage();
    native.dialogAnswer = '/home/ada/card.pdf';
    await click(button('Import PDF…'));
    expect(native.calls.find((c) => c.cmd === 'plugin:dialog|open')?.args).toEqual({
      title: 'Template card to import', filters: [{ name: 'PDF documents', extensions: ['pdf'] }] });
    expect(native.sent('extract_template_from_pdf')).toEqual([{ pdfPath: '/home/ada/card.pdf' }]);
    expect(native.sent('import_user_template')[0].sourcePdfPath).toBe('/home/ada/card.pdf');
    expect(rows()).toEqual([['Card', []]]);
  });

  it('asks for the PDF generator before the Save dialog and says what to install when it is missing', async () => {
    native.generator = { available: false, path: '', message: INSTALL_GENERATOR };
    native.dialogAnswer = '/home/ada/Mood board.pdf';
    await showPage();
    await create('Mood board', '');
    await click(button('Export PDF', find('[data-template="usr_00000001"]')));
    expect(native.sent('pdf_generator_status')).toEqual([{}]);
    expect(native.calls.filter((c) => c.cmd.startsWith('plugin:dialog|'))).toEqual([]);
    expect(native.sent('export_template_pdf')).toEqual([]);
    expect(find('[data-panel="templates"] [role=alert]').textContent).toBe(INSTALL_GENERATOR);
  });

  it('says the export’s own error when the generator fails after all, and nothing when the dialog is cancelled', async () => {
    await showPage();
    await create('Mood board', '');
    await click(button('Export PDF', find('[data-template="usr_00000001"]')));
    expect(native.sent('export_template_pdf')).toEqual([]);
    native.dialogAnswer = '/home/ada/Mood board.pdf';
    await click(button('Export PDF', find('[data-template="usr_00000001"]')));
    expect(native.sent('export_template_pdf')).toEqual([{ id: 'usr_00000001', outputPath: '/home/ada/Mood board.pdf' }]);
    expect(find('[data-panel="templates"] [role=alert]').textContent).toBe(NO_GENERATOR);
  });

  it('deletes only after asking', async () => {
    await showPage();
    await create('Mood board', '');
    await click(button('Delete', find('[data-template="usr_00000001"]')));
    expect(native.sent('delete_user_template')).toEqual([]);
    await click(button('Delete', find('[data-template="usr_00000001"] .confirm')));
    expect(rows()).toEqual([]);
  });
});

describe('the template picker', () => {
  it('lists the templates, follows the manager, and shows the chosen one’s text', async () => {
    native.templates.push({
      id: 'usr_000000aa', name: 'Noir', description: '', category: 'user', prefix: 'Film noir still of',
      suffix: 'grainy', author: '', createdAt: 't', tags: ['film'], examplePrompt: null, exampleImagePath: null,
      version: 1,
    });
    await showPage();
    const options = () => [...root.querySelectorAll('#image-template option')].map((o) => o.textContent);
    expect(options()).toEqual(['No template', 'Noir (film)']);
    await type('#image-template', 'usr_000000aa');
    expect(find('[data-template-shape]').textContent).toBe('Before your prompt: Film noir still of; after it: grainy');
    await create('Mood board', '');
    expect(options()).toEqual(['No template', 'Noir (film)', 'Mood board']);
    expect(root.querySelector('[data-panel="image-generate"]')).not.toBeNull();
  });
});
