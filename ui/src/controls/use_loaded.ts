// Loads something once on mount and on demand; `reload` answers once its value is in.
//
// Native calls run side by side, so an earlier load may be answered after a later one (a list
// read before a delete, answered after the list read after it): only the newest load's answer
// is shown.

import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import { errorText } from '../bridge';

export function useLoaded<T>(load: () => Promise<T>) {
  const [value, setValue] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);
  const newest = useRef(0);
  const reload = useCallback(async () => {
    const ticket = ++newest.current;
    const current = () => alive.current && ticket === newest.current;
    try {
      const next = await load();
      if (!current()) return;
      setValue(next);
      setError(null);
    } catch (failure) {
      if (current()) setError(errorText(failure));
    }
  }, [load]);
  useEffect(() => {
    alive.current = true;
    void reload();
    return () => {
      alive.current = false;
    };
  }, [reload]);
  return { value, error, reload, setValue };
}
