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
