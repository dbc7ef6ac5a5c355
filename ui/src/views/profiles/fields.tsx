// Labelled fields of the profile form, laid out like the settings panels' rows.

export function TextBlock(props: {
  id: string;
  label: string;
  value: string;
  placeholder?: string;
  rows?: number;
  onInput: (value: string) => void;
}) {
  return (
    <div class="field-row top">
      <label for={props.id}>{props.label}</label>
      <textarea
        id={props.id}
        rows={props.rows ?? 4}
        placeholder={props.placeholder}
        value={props.value}
        onInput={(event) => props.onInput((event.target as HTMLTextAreaElement).value)}
      />
    </div>
  );
}

export function CheckField(props: {
  id: string;
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <label class="check" for={props.id}>
      <input
        id={props.id}
        type="checkbox"
        checked={props.checked}
        onChange={(event) => props.onChange((event.target as HTMLInputElement).checked)}
      />
      <span>{props.label}</span>
    </label>
  );
}
