// Small pieces the settings panels share.

import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import { errorText } from './commands';

// One action at a time per panel part: whether it runs, and the error text of the last failure.
export function useAction() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );
  const run = useCallback(async <T,>(action: () => Promise<T>): Promise<T | undefined> => {
    setBusy(true);
    setError(null);
    try {
      return await action();
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
      return undefined;
    } finally {
      if (alive.current) setBusy(false);
    }
  }, []);
  return { busy, error, run, setError };
}

// Loads something once on mount and on demand; `reload` answers once the new value is in.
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

// A field for a key, token or password: never filled by the page, never remembered by it.
export function SecretInput(props: {
  id?: string;
  label: string;
  value: string;
  placeholder?: string;
  disabled?: boolean;
  onInput: (value: string) => void;
  onEnter?: () => void;
}) {
  return (
    <input
      id={props.id}
      type="password"
      aria-label={props.label}
      autocomplete="off"
      spellcheck={false}
      placeholder={props.placeholder}
      value={props.value}
      disabled={props.disabled}
      onInput={(event) => props.onInput((event.target as HTMLInputElement).value)}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && props.onEnter) props.onEnter();
      }}
    />
  );
}

export function Badge({ on, children }: { on: boolean; children: string }) {
  return <span class={on ? 'badge on' : 'badge'}>{children}</span>;
}

export function ErrorText({ text }: { text: string | null }) {
  return text ? (
    <p class="error" role="alert">
      {text}
    </p>
  ) : null;
}

// An on/off switch bound to a checkbox, so keyboards and screen readers know it.
export function Switch(props: {
  checked: boolean;
  disabled?: boolean;
  label: string;
  onChange: (checked: boolean) => void;
}) {
  return (
    <label class="switch">
      <input
        type="checkbox"
        role="switch"
        checked={props.checked}
        disabled={props.disabled}
        onChange={(event) => props.onChange((event.target as HTMLInputElement).checked)}
      />
      <span class="track" aria-hidden="true" />
      <span>{props.label}</span>
    </label>
  );
}

const COUNT = new Intl.NumberFormat('en-US');

export function count(value: number): string {
  return COUNT.format(value);
}

// Dollars: cents for sums of a dollar or more, finer for the small sums single calls cost.
export function dollars(value: number): string {
  if (value === 0) return '$0.00';
  return Math.abs(value) >= 1 ? `$${value.toFixed(2)}` : `$${value.toFixed(4)}`;
}

// A labelled one-line text field on a row of its own.
export function TextField(props: {
  id: string;
  label: string;
  value: string;
  placeholder?: string;
  list?: string;
  readOnly?: boolean;
  onInput: (value: string) => void;
}) {
  return (
    <div class="field-row">
      <label for={props.id}>{props.label}</label>
      <input
        id={props.id}
        type="text"
        spellcheck={false}
        autocomplete="off"
        placeholder={props.placeholder}
        list={props.list}
        readOnly={props.readOnly}
        value={props.value}
        onInput={(event) => props.onInput((event.target as HTMLInputElement).value)}
      />
    </div>
  );
}
