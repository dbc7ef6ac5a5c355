// @vitest-environment happy-dom
// The extensions page against a stand-in for the native extension commands: the built-ins open
// their pages, a manifest saved shows the native answer (or the rule it broke), its widgets
// draw their data and refresh on their interval, and delete waits for confirmation.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { BuiltinExtension, UserExtensionManifest } from '../../generated/commands';
import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import { findRoute } from '../../routes';
import { ExtensionsPanel } from './panel';

let native: NativeStandIn;
let installed: UserExtensionManifest[];
let ticks: number;

const builtin = (id: string, route: string): BuiltinExtension => ({
  id, name: id === 'trading' ? 'Trading Dashboard' : 'Website Builder & Deploy', description: 'd', version: '1.0.0',
  icon: 'i', accent: '#10b981', enabledByDefault: false, requiredKeys: [], route, agentTools: [],
  whitelistTools: [], graylistTools: [],
});

const weather: UserExtensionManifest = {
  id: 'weather', name: 'Weather', description: 'Forecasts', version: '1.0.0', icon: 'Sun', accent: '#f00',
  panels: [{ id: 'main', label: 'Main', widgets: [
    { id: 'temp', widgetType: 'stat', title: 'Temperature', span: 1, config: null,
      source: { sourceType: 'static', name: null, args: null, url: null, method: null, headers: null,
        responsePath: null, value: 21, refreshSeconds: null } },
    { id: 'ticks', widgetType: 'kv-list', title: 'Ticks', span: 2, config: null,
      source: { sourceType: 'http', name: null, args: null, url: 'https://api.example/ticks', method: null, headers: null,
        responsePath: null, value: null, refreshSeconds: 10 } },
  ] }],
  tools: [],
};

beforeEach(() => {
  native = new NativeStandIn();
  installed = [];
  ticks = 0;
  native.answers
    .set('list_extensions', () => [builtin('trading', '/extensions/trading'),
      builtin('cloudflare_pages', '/extensions/cloudflare-pages')])
    .set('list_user_extensions', () => installed)
    .set('save_user_extension', ({ manifest }) => {
      if (manifest.panels.some((p) => p.widgets.some((w) => w.span > 3))) return Promise.reject("Widget 'temp': span must be 1-3");
      installed = [manifest];
      return `Extension '${manifest.name}' saved to /home/ada/.kestrune/extensions/${manifest.id}/manifest.json`;
    })
    .set('delete_user_extension', ({ extensionId }) => {
      installed = installed.filter((m) => m.id !== extensionId);
      return `Extension '${extensionId}' deleted`;
    })
    .set('execute_widget_source', ({ source }) =>
      source.sourceType === 'static' ? source.value : { count: ++ticks });
  mount(native);
});

afterEach(() => {
  vi.useRealTimers();
  unmount();
});

describe('extensions page', () => {
  it('opens the built-ins on the pages of their areas', async () => {
    await show(<ExtensionsPanel />);
    await click(button('Open', find('[data-builtin=trading]')));
    expect(window.location.hash).toBe('#/extensions/trading');
    expect(findRoute('/extensions/trading')?.title).toBe('Trading');
    expect(findRoute('/extensions/cloudflare-pages')?.title).toBe('Sites');
    expect(findRoute('/extensions/other')).toBeUndefined();
  });

  it('saves a manifest, draws its widgets and deletes it once confirmed', async () => {
    await show(<ExtensionsPanel />);
    expect(root.textContent).toContain('No extension is installed yet.');
    const broken = structuredClone(weather);
    broken.panels[0].widgets[0].span = 7;
    await type('#extension-manifest', JSON.stringify(broken));
    await click(button('Save'));
    expect(find('[data-extension-editor] [role=alert]').textContent).toBe("Widget 'temp': span must be 1-3");
    await type('#extension-manifest', '{not json');
    await click(button('Save'));
    expect(find('[data-extension-editor] [role=alert]').textContent).toContain('The manifest is not valid JSON');

    await type('#extension-manifest', JSON.stringify(weather));
    await click(button('Save'));
    expect(find('[data-extension-saved]').textContent).toBe(
      "Extension 'Weather' saved to /home/ada/.kestrune/extensions/weather/manifest.json");
    expect(find('[data-widget=temp] [data-widget-value]').textContent).toBe('21');
    expect(find('[data-widget=ticks] [data-widget-value]').textContent).toBe('count1');

    await click(button('Delete…', find('[data-extension=weather]')));
    expect(native.sent('delete_user_extension')).toEqual([]);
    await click(button('Delete', find('[data-delete-confirm]')));
    expect(native.sent('delete_user_extension')).toEqual([{ extensionId: 'weather' }]);
    expect(root.querySelector('[data-extension=weather]')).toBeNull();
  });

  it('keeps a deleted extension gone when an older list answer arrives after the newer one', async () => {
    installed = [weather];
    await show(<ExtensionsPanel />);
    // The list read after the save is answered only after the delete's own list.
    let answerLate: (list: UserExtensionManifest[]) => void = () => {};
    native.answers.set('list_user_extensions', () => new Promise((resolve) => { answerLate = resolve; }));
    await type('#extension-manifest', JSON.stringify(weather));
    await click(button('Save'));
    native.answers.set('list_user_extensions', () => installed);
    await click(button('Delete…', find('[data-extension=weather]')));
    await click(button('Delete', find('[data-delete-confirm]')));
    expect(root.querySelector('[data-extension=weather]')).toBeNull();
    answerLate([weather]);
    await settle();
    expect(root.querySelector('[data-extension=weather]')).toBeNull();
    expect(root.textContent).toContain('No extension is installed yet.');
  });

  it('refreshes a widget every refreshSeconds', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    installed = [weather];
    await show(<ExtensionsPanel />);
    expect(find('[data-widget=ticks] [data-widget-value]').textContent).toBe('count1');
    vi.advanceTimersByTime(10_000);
    await settle();
    expect(find('[data-widget=ticks] [data-widget-value]').textContent).toBe('count2');
    // The fixed value is asked for once.
    expect(native.sent('execute_widget_source').filter((a) => a.source.sourceType === 'static')).toHaveLength(1);
  });
});
