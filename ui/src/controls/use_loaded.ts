// Loads something once on mount and on demand; `reload` answers once the new value is in.

import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import { errorText } from '../bridge';

export function useLoaded<T>(load: () => Promise<T>) {
  const [value, setValue] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);
  const reload = useCallback(async () => {
    try {
      const next = await load();
      if (!alive.current) return;
      setValue(next);
      setError(null);
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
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
