// @vitest-environment happy-dom
// The page panel against a stand-in for the native side: availability, reading a page's title and
// text, capturing it into the gallery with a link to the new item, and native failures.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import { PagePanel } from './page_panel';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

describe('browser page panel', () => {
  it('reads a page and captures it into the gallery', async () => {
    native.answers.set('check_browser_available', () => true);
    native.answers.set('browser_fetch_page', (args) => ({ url: (args as { url: string }).url, title: 'Fake page', text: 'served\ntext' }));
    native.answers.set('browser_screenshot_url', () => 'item-7');
    await show(<PagePanel />);
    expect(find('[data-browser-available]').textContent).toBe('A Chrome or Chromium browser is installed.');

    await type('#page-url', ' http://127.0.0.1:8080/ ');
    await click(button('Read page'));
    expect(native.sent('browser_fetch_page')).toEqual([{ url: 'http://127.0.0.1:8080/' }]);
    expect(find('[data-page-title]').textContent).toBe('Fake page');
    expect(find('[data-page-text]').textContent).toBe('served\ntext');

    await click(button('Capture to gallery'));
    expect(native.sent('browser_screenshot_url')).toEqual([{ url: 'http://127.0.0.1:8080/' }]);
    const link = find('[data-page-captured] a');
    expect(link.getAttribute('href')).toBe('#/gallery');
    expect(link.getAttribute('data-gallery-id')).toBe('item-7');
  });

  it('shows an untitled page, a missing browser and native failures', async () => {
    native.answers.set('check_browser_available', () => false);
    await show(<PagePanel />);
    expect(find('[data-browser-available]').textContent).toContain('No Chrome or Chromium browser was found');
    expect(button('Read page').disabled).toBe(true);
    expect(button('Capture to gallery').disabled).toBe(true);

    unmount();
    native = new NativeStandIn();
    mount(native);
    native.answers.set('check_browser_available', () => true);
    native.answers.set('browser_fetch_page', () => ({ url: 'https://a.test/', title: '', text: '' }));
    native.answers.set('browser_screenshot_url', () => {
      throw new Error('Chrome launched but CDP port didn\'t respond in time.');
    });
    await show(<PagePanel />);
    await type('#page-url', 'https://a.test/');
    await click(button('Read page'));
    expect(find('[data-page-title]').textContent).toBe('(untitled)');
    await click(button('Capture to gallery'));
    await settle();
    expect(find('[role=alert]').textContent).toBe("Chrome launched but CDP port didn't respond in time.");
    expect(root.querySelector('[data-page-captured]')).toBeNull();
  });
});
