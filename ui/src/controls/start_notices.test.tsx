// @vitest-environment happy-dom
// The native side's notices at start: shown above every page in the words they came with, until
// the user dismisses one, which then stays away as the pages change.
import { afterEach, describe, expect, it } from 'vitest';

import { App } from '../app';
import { NativeStandIn, button, click, mount, root, settle, show, unmount } from '../test_support/page_harness';

const MISSING =
  'Kestrune is running without a protection it should have. kestrune_web_process_guard.so was found neither at ' +
  '/opt/k/web-process-extensions/kestrune_web_process_guard.so nor at /build/web-process-extensions/' +
  'kestrune_web_process_guard.so, so other programs you run (code an agent runs among them) can read the ' +
  "window's page, and with it the keys you type into it. Put the library in one of those places and start Kestrune again.";

class WithNotices extends NativeStandIn {
  constructor(readonly notices: unknown[]) {
    super();
  }
}

const shown = () => [...root.querySelectorAll('[data-start-notice]')].map((notice) => notice.textContent);

afterEach(() => {
  unmount();
  window.location.hash = '';
});

describe('start notices', () => {
  it('shows each notice above the page until it is dismissed, on every page after', async () => {
    window.location.hash = '#/no-such-page';
    mount(new WithNotices([MISSING, 'A second notice.', 7]));
    await show(<App />);
    expect(shown()).toEqual([`${MISSING}×`, 'A second notice.×']);
    const notice = root.querySelector('main.content > [data-start-notice]');
    expect(notice?.getAttribute('role')).toBe('alert');
    // Above the page itself.
    expect(root.querySelector('main.content')?.lastElementChild?.textContent).toContain('/no-such-page');

    await click(button('×', notice!));
    expect(shown()).toEqual(['A second notice.×']);
    window.location.hash = '#/another-page';
    await settle();
    expect(root.textContent).toContain('/another-page');
    expect(shown()).toEqual(['A second notice.×']);
  });

  it('shows nothing when the native side has nothing to say', async () => {
    window.location.hash = '#/no-such-page';
    mount(new NativeStandIn());
    await show(<App />);
    expect(shown()).toEqual([]);
  });
});
