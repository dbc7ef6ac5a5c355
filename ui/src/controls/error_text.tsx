import { type HintContext, errorHint } from './error_hints';

// A failure's text where it happened, announced to screen readers, with a line in the user's
// words beside a known one.
export function ErrorText({ text, context }: { text: string | null; context?: HintContext }) {
  if (!text) return null;
  const hint = errorHint(text, context);
  return (
    <>
      <p class="error" role="alert">
        {text}
      </p>
      {hint && (
        <p class="hint error-hint" data-error-hint>
          {hint}
        </p>
      )}
    </>
  );
}

// Only the line beside a known error text, for a page that shows the text in its own way.
export function ErrorHint({ text, context }: { text: string | null | undefined; context?: HintContext }) {
  const hint = text ? errorHint(text, context) : null;
  return hint ? (
    <p class="hint error-hint" data-error-hint>
      {hint}
    </p>
  ) : null;
}
