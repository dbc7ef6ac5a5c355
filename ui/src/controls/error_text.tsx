import { type HintContext, shownError } from './error_hints';

export { shownError };

// A failure where it happened, announced to screen readers: its text (in the page's words where
// the native one would mislead), with a line in the user's words beside a known one.
export function ErrorText({ text, context }: { text: string | null; context?: HintContext }) {
  if (!text) return null;
  const shown = shownError(text, context);
  return (
    <>
      <p class="error" role="alert" title={shown.text === text ? undefined : text}>
        {shown.text}
      </p>
      {shown.hint && (
        <p class="hint error-hint" data-error-hint>
          {shown.hint}
        </p>
      )}
    </>
  );
}

// Only the line beside a known error text, for a page that shows the text itself in its own way
// (as shownError gives it).
export function ErrorHint({ text, context }: { text: string | null | undefined; context?: HintContext }) {
  const hint = text ? shownError(text, context).hint : null;
  return hint ? (
    <p class="hint error-hint" data-error-hint>
      {hint}
    </p>
  ) : null;
}
