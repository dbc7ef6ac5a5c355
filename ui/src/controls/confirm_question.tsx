// The app's dialog for a yes-or-no question (stores/confirm): the button that goes ahead, and
// Cancel, which Escape gives too.

import { useEffect, useRef } from 'preact/hooks';

import { answerConfirmation, useConfirmation } from '../stores/confirm';

export function ConfirmQuestion() {
  const question = useConfirmation();
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    // The safe answer has the focus, so that a key pressed by habit ends nothing.
    if (question) cancel.current?.focus();
  }, [question]);
  if (!question) return null;
  return (
    <div class="dialog-backdrop">
      <div
        class="dialog narrow"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="confirm-title"
        data-dialog="confirm"
        onKeyDown={(event) => {
          if (event.key === 'Escape') answerConfirmation(false);
        }}
      >
        <h2 id="confirm-title">{question.title}</h2>
        <p data-confirm-text>{question.text}</p>
        <div class="row">
          <button class="danger" onClick={() => answerConfirmation(true)}>
            {question.confirm}
          </button>
          <button ref={cancel} onClick={() => answerConfirmation(false)}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
