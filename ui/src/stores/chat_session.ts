// A page's state kept in a page store while the app runs, so it is still there when the user
// leaves the page and comes back, and so an answer that arrives meanwhile is not lost. The chat's
// conversation was the first; every page whose work a user would miss keeps one.

import { useLayoutEffect, useRef, useState } from 'preact/hooks';

import { errorText } from '../bridge';

type Updater<T> = T | ((previous: T) => T);

export interface ChatSessionStore<S extends object> {
  get: () => S;
  set: <K extends keyof S>(key: K, value: Updater<S[K]>) => void;
  reset: () => void;
  use: <K extends keyof S>(key: K) => [S[K], (value: Updater<S[K]>) => void];
}

const stores: ChatSessionStore<object>[] = [];

// Every page store back to its first state (the page tests start from a fresh app).
export function resetPageStores() {
  for (const store of stores) store.reset();
}

export function makeSessionStore<S extends object>(initial: () => S): ChatSessionStore<S> {
  let state = initial();
  const listeners = new Set<() => void>();
  // One setter per key, so a page may name it in its effects' dependencies.
  const setters = new Map<keyof S, (value: never) => void>();
  const notify = () => {
    for (const listener of listeners) listener();
  };
  const set = <K extends keyof S>(key: K, value: Updater<S[K]>) => {
    const next = typeof value === 'function' ? (value as (previous: S[K]) => S[K])(state[key]) : value;
    if (Object.is(next, state[key])) return;
    state = { ...state, [key]: next };
    notify();
  };
  const store: ChatSessionStore<S> = {
    get: () => state,
    set,
    reset: () => {
      state = initial();
      notify();
    },
    use: <K extends keyof S>(key: K) => {
      const [, redraw] = useState(0);
      const shown = useRef(state[key]);
      shown.current = state[key];
      useLayoutEffect(() => {
        const listener = () => redraw((n) => n + 1);
        listeners.add(listener);
        // A change between this render and the subscription (a field typed into at once) is
        // drawn now rather than lost.
        if (!Object.is(state[key], shown.current)) listener();
        return () => void listeners.delete(listener);
      }, []);
      let setter = setters.get(key) as ((value: Updater<S[K]>) => void) | undefined;
      if (!setter) {
        setter = (value: Updater<S[K]>) => set(key, value);
        setters.set(key, setter);
      }
      return [state[key], setter];
    },
  };
  stores.push(store as unknown as ChatSessionStore<object>);
  return store;
}

// `useAction` kept in a page store: a run started on a page is still shown running (and its
// error still shown) when the user comes back before it ends.
export function makeStoredAction() {
  const store = makeSessionStore(() => ({ busy: false, error: null as string | null }));
  const setError = (error: string | null) => store.set('error', error);
  const run = async <T,>(action: () => Promise<T>): Promise<T | undefined> => {
    store.set('busy', true);
    store.set('error', null);
    try {
      return await action();
    } catch (failure) {
      store.set('error', errorText(failure));
      return undefined;
    } finally {
      store.set('busy', false);
    }
  };
  return {
    use: () => {
      const [busy] = store.use('busy');
      const [error] = store.use('error');
      return { busy, error, run, setError };
    },
  };
}

// Event listeners that feed a page store whether or not its page is shown: subscribed once for
// the native side the page talks to (each page test brings its own).
export function listenWhileRunning(subscribe: () => void): () => void {
  let subscribedTo: unknown;
  return () => {
    const bridge = globalThis.window?.__KESTRUNE__;
    if (!bridge || bridge === subscribedTo) return;
    subscribedTo = bridge;
    subscribe();
  };
}
