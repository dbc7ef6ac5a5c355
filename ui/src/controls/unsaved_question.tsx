// The question before unsaved work is dropped: save it, drop it, or stay where the user was.

import { useEffect, useRef, useState } from 'preact/hooks';

import { errorText } from '../bridge';
import { answerQuestion, usePendingQuestion } from '../stores/unsaved';

export function UnsavedQuestion() {
  const question = usePendingQuestion();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const first = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    setError(null);
    if (question) first.current?.focus();
  }, [question]);
  if (!question) return null;
  const answer = (choice: 'save' | 'discard' | 'cancel') => {
    setBusy(true);
    setError(null);
    answerQuestion(choice)
      .catch((failure) => setError(errorText(failure)))
      .finally(() => setBusy(false));
  };
  return (
    <div class="dialog-backdrop">
      <div
        class="dialog narrow"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="unsaved-title"
        data-dialog="unsaved"
        onKeyDown={(event) => {
          if (event.key === 'Escape') answer('cancel');
        }}
      >
        <h2 id="unsaved-title">Save changes?</h2>
        <p data-unsaved-what>
          The changes to {question.work.what} are not saved. They are lost unless you save them.
        </p>
        {error && <p class="error">{error}</p>}
        <div class="row">
          <button ref={first} class="primary" disabled={busy} onClick={() => answer('save')}>
            Save
          </button>
          <button disabled={busy} onClick={() => answer('discard')}>
            Don't save
          </button>
          <button disabled={busy} onClick={() => answer('cancel')}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
