// A page whose module is fetched when it is first shown, so the page's first script holds only
// the shell and the start page and the first call goes out sooner. `preloadViews` fetches the
// others once the first frame is up; a view whose module is in renders at once, as a static one.

import { h, type ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';

const preloaders: (() => Promise<void>)[] = [];

export function lazyView<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  let loaded: ComponentType<P> | undefined;
  let pending: Promise<void> | undefined;
  const preload = () =>
    (pending ??= load().then(
      (view) => {
        loaded = view;
      },
      (error: unknown) => {
        // A later visit asks again.
        pending = undefined;
        console.error('A page could not be loaded:', error);
      },
    ));
  preloaders.push(preload);

  function LazyView(props: P) {
    const [, setShown] = useState(false);
    const drawn = loaded !== undefined;
    useEffect(() => {
      if (drawn) return;
      // The preload may have brought the module in after this page was drawn blank and before
      // this effect ran: nothing would draw it again.
      if (loaded) {
        setShown(true);
        return;
      }
      let mounted = true;
      void preload().then(() => {
        if (mounted && loaded) setShown(true);
      });
      return () => {
        mounted = false;
      };
    }, []);
    return loaded ? h(loaded, props) : null;
  }
  return LazyView;
}

// One after the other: all at once would have the native side serve them on as many threads.
export async function preloadViews(): Promise<void> {
  for (const preload of preloaders) await preload();
}
