// The chat page's conversation, kept in this page store so it is still there when the user
// leaves the page and comes back, and so an answer that arrives meanwhile is not lost.

import { useEffect, useState } from 'preact/hooks';

type Updater<T> = T | ((previous: T) => T);

export interface ChatSessionStore<S extends object> {
  get: () => S;
  set: <K extends keyof S>(key: K, value: Updater<S[K]>) => void;
  reset: () => void;
  use: <K extends keyof S>(key: K) => [S[K], (value: Updater<S[K]>) => void];
}

export function makeSessionStore<S extends object>(initial: () => S): ChatSessionStore<S> {
  let state = initial();
  const listeners = new Set<() => void>();
  const notify = () => {
    for (const listener of listeners) listener();
  };
  const set = <K extends keyof S>(key: K, value: Updater<S[K]>) => {
    const next = typeof value === 'function' ? (value as (previous: S[K]) => S[K])(state[key]) : value;
    if (Object.is(next, state[key])) return;
    state = { ...state, [key]: next };
    notify();
  };
  return {
    get: () => state,
    set,
    reset: () => {
      state = initial();
      notify();
    },
    use: <K extends keyof S>(key: K) => {
      const [, redraw] = useState(0);
      useEffect(() => {
        const listener = () => redraw((n) => n + 1);
        listeners.add(listener);
        return () => void listeners.delete(listener);
      }, []);
      return [state[key], (value: Updater<S[K]>) => set(key, value)];
    },
  };
}
