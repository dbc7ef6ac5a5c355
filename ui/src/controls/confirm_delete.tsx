// The question a row asks before it is deleted, with Delete (or the `action` named) and Keep,
// both held while busy.
export function ConfirmDelete(props: {
  label: string;
  question: string;
  action?: string;
  busy: boolean;
  onDelete: () => void;
  onKeep: () => void;
}) {
  return (
    <div class="confirm" role="group" aria-label={props.label}>
      <span>{props.question}</span>
      <button class="danger" disabled={props.busy} onClick={props.onDelete}>
        {props.action ?? 'Delete'}
      </button>
      <button disabled={props.busy} onClick={props.onKeep}>
        Keep
      </button>
    </div>
  );
}
