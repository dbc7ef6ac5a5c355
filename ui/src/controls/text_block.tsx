// A labelled text area on a row of its own, its label at the top.
export function TextBlock(props: {
  id: string;
  label: string;
  value: string;
  placeholder?: string;
  rows?: number;
  describedBy?: string;
  onInput: (value: string) => void;
}) {
  return (
    <div class="field-row top">
      <label for={props.id}>{props.label}</label>
      <textarea
        id={props.id}
        rows={props.rows ?? 4}
        placeholder={props.placeholder}
        aria-describedby={props.describedBy}
        value={props.value}
        onInput={(event) => props.onInput((event.target as HTMLTextAreaElement).value)}
      />
    </div>
  );
}
