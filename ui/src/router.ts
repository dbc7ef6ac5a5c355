// Routes live in the address's fragment ("#/agent"), so a reload asks the native side for the
// entry page only and every route survives it.

import { useEffect, useRef, useState } from 'preact/hooks';

import { askBeforeDropping, unsavedWork } from './stores/unsaved';

export function currentRoute(): string {
  const hash = window.location.hash.replace(/^#/, '');
  return hash.startsWith('/') ? hash : '/';
}

export function navigate(path: string): void {
  if (currentRoute() !== path) window.location.hash = path;
}

// Leaving a page with unsaved work asks first: the address goes back to the page shown until
// the user has saved or discarded the work, and a cancelled question stays on it.
export function useRoute(): string {
  const [route, setRoute] = useState(currentRoute);
  const shown = useRef(route);
  shown.current = route;
  useEffect(() => {
    const update = () => {
      const next = currentRoute();
      if (next !== shown.current && unsavedWork()) {
        window.history.replaceState(window.history.state, '', `#${shown.current}`);
        askBeforeDropping(() => navigate(next));
        return;
      }
      setRoute(next);
    };
    window.addEventListener('hashchange', update);
    return () => window.removeEventListener('hashchange', update);
  }, []);
  return route;
}
