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
