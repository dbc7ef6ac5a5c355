// @vitest-environment happy-dom
// The widths the page's style gives: a page is as wide as the window allows up to a comfortable
// line, a part holding a table takes all of it (the Benchmarks results and their Timeline column
// at 1280 px) and the page's other parts take it with it, so a page has one panel width; forms,
// fields and prose keep their reading width.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

const css = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'styles.css'), 'utf8');

let style: HTMLStyleElement;
let page: HTMLElement;

beforeEach(() => {
  style = document.createElement('style');
  style.textContent = css;
  document.head.append(style);
  page = document.createElement('main');
  page.className = 'content';
  page.innerHTML = `
    <section class="view settings benchmarks-view">
      <h1>Benchmarks</h1>
      <p class="holds">What the page holds.</p>
      <fieldset class="panel" data-part="form"><form><div class="field-row"><input id="f" /></div></form></fieldset>
      <fieldset class="panel" data-part="results">
        <form data-part="inner-form"></form>
        <div class="bench-results"><table class="plain-table"><tr><th>Timeline</th></tr></table></div>
      </fieldset>
      <div data-part="tab"><form class="card" data-part="form-card"><div class="field-row"></div></form></div>
    </section>`;
  document.body.append(page);
});

afterEach(() => {
  style.remove();
  page.remove();
});

const maxWidth = (selector: string) => getComputedStyle(page.querySelector(selector)!).maxWidth;

describe('page width', () => {
  it('lets a part with a table use the page, its other parts with it, keeping forms and prose narrow', () => {
    // The window's 1280 px less the sidebar fit; a wider screen stops at a comfortable line.
    const wide = Number.parseInt(maxWidth('.view'), 10);
    expect(wide).toBeGreaterThanOrEqual(1100);
    expect(wide).toBeLessThanOrEqual(1400);
    expect(maxWidth('[data-part="results"]')).not.toBe('720px');
    // One panel width per page, a form's card in a tab too.
    for (const part of ['[data-part="form"]', '[data-part="tab"]', '[data-part="form-card"]']) {
      expect(maxWidth(part), part).toBe(maxWidth('[data-part="results"]'));
    }
    for (const narrow of ['h1', '.holds', '[data-part="form"] form', '[data-part="inner-form"]', '.field-row']) {
      expect(maxWidth(narrow), narrow).toBe('720px');
    }
  });

  it('keeps every part of a page without a table at the reading width', () => {
    page.innerHTML = `
      <section class="view settings">
        <h1>Settings</h1>
        <fieldset class="panel" data-part="form"><form><div class="field-row"><input id="f" /></div></form></fieldset>
        <fieldset class="panel" data-part="results"><p>No table here.</p></fieldset>
      </section>`;
    for (const narrow of ['[data-part="form"]', '[data-part="results"]']) {
      expect(maxWidth(narrow), narrow).toBe('720px');
    }
  });
});
