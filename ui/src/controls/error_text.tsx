// A failure's text where it happened, announced to screen readers.
export function ErrorText({ text }: { text: string | null }) {
  return text ? (
    <p class="error" role="alert">
      {text}
    </p>
  ) : null;
}
