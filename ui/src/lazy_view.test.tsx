// @vitest-environment happy-dom
// A page fetched on first use: shown once its module is in, at once on later visits, and asked
// for again after a failed fetch instead of staying blank; also when the preload brings the
// module in between the page's first drawing and its effects.
import { render } from 'preact';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import { lazyView, preloadViews } from './lazy_view';
import { NativeStandIn, mount, root, settle, show, unmount } from './test_support/page_harness';

beforeEach(() => mount(new NativeStandIn()));
afterEach(() => unmount());

const Page = ({ info }: { info: string }) => <p>{info}</p>;

it('shows the page once its module is in, and at once when shown again', async () => {
  const load = vi.fn(() => Promise.resolve(Page));
  const View = lazyView(load);
  await show(<View info="first" />);
  expect(root.textContent).toBe('first');
  render(null, root);
  render(<View info="again" />, root);
  expect(root.textContent).toBe('again');
  expect(load).toHaveBeenCalledTimes(1);
});

it('asks for a module again after a failed fetch', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const load = vi.fn<() => Promise<typeof Page>>().mockRejectedValueOnce(new Error('gone')).mockResolvedValue(Page);
  const View = lazyView(load);
  await show(<View info="shown" />);
  expect(root.textContent).toBe('');
  expect(error).toHaveBeenCalled();
  render(null, root);
  await show(<View info="shown" />);
  expect(root.textContent).toBe('shown');
  expect(load).toHaveBeenCalledTimes(2);
  error.mockRestore();
});

it('preloads every page, so none waits when it is first shown', async () => {
  const load = vi.fn(() => Promise.resolve(Page));
  const View = lazyView(load);
  await preloadViews();
  await settle();
  render(<View info="ready" />, root);
  expect(root.textContent).toBe('ready');
  expect(load).toHaveBeenCalledTimes(1);
});

it('shows a page whose preloaded module comes in after it was drawn blank but before its effects ran', async () => {
  let arrive: (page: typeof Page) => void = () => {};
  const load = vi.fn(() => new Promise<typeof Page>((resolve) => (arrive = resolve)));
  const View = lazyView(load);
  const preloaded = preloadViews();
  render(<View info="late" />, root);
  expect(root.textContent).toBe('');
  // Only promise steps here, so the page's effects cannot run before the module is in.
  while (load.mock.calls.length === 0) await Promise.resolve();
  arrive(Page);
  await preloaded;
  await settle();
  expect(root.textContent).toBe('late');
  expect(load).toHaveBeenCalledTimes(1);
});
