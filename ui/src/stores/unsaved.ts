// Work not yet saved (the Editor's open file): a page names it here while it is unsaved, and
// whatever would drop it (leaving the page, closing the file, quitting) asks the user first.

import { useEffect, useState } from 'preact/hooks';

export interface UnsavedWork {
  // What is unsaved, as the question names it: a file's path.
  what: string;
  // Rejects with the reason when the work could not be saved.
  save: () => Promise<void>;
  discard: () => void;
}

export interface Question {
  work: UnsavedWork;
  // What happens once the work is saved or discarded.
  proceed: () => void;
}

let unsaved: UnsavedWork | null = null;
let question: Question | null = null;
const listeners = new Set<() => void>();
const notify = () => {
  for (const listener of listeners) listener();
};

export function setUnsavedWork(work: UnsavedWork | null) {
  unsaved = work;
}

export function unsavedWork(): UnsavedWork | null {
  return unsaved;
}

// Runs `proceed` at once when nothing is unsaved; otherwise asks, and runs it only after the
// user saved or discarded the work. Cancelling leaves everything as it was.
export function askBeforeDropping(proceed: () => void) {
  if (!unsaved) {
    proceed();
    return;
  }
  question = { work: unsaved, proceed };
  notify();
}

export function pendingQuestion(): Question | null {
  return question;
}

export function answerQuestion(choice: 'save' | 'discard' | 'cancel'): Promise<void> {
  const asked = question;
  if (!asked) return Promise.resolve();
  const close = () => {
    question = null;
    notify();
  };
  if (choice === 'cancel') {
    close();
    return Promise.resolve();
  }
  if (choice === 'discard') {
    asked.work.discard();
    unsaved = null;
    close();
    asked.proceed();
    return Promise.resolve();
  }
  // A failed save keeps the question open, and the promise rejects with why.
  return asked.work.save().then(() => {
    unsaved = null;
    close();
    asked.proceed();
  });
}

export function usePendingQuestion(): Question | null {
  const [, redraw] = useState(0);
  useEffect(() => {
    const listener = () => redraw((n) => n + 1);
    listeners.add(listener);
    return () => void listeners.delete(listener);
  }, []);
  return question;
}

// Closing the window or reloading the page: the browser engine's own question ("beforeunload").
export function guardUnload(): () => void {
  const onBeforeUnload = (event: BeforeUnloadEvent) => {
    if (!unsaved) return;
    event.preventDefault();
    event.returnValue = '';
  };
  window.addEventListener('beforeunload', onBeforeUnload);
  return () => window.removeEventListener('beforeunload', onBeforeUnload);
}

// Tests start with nothing unsaved.
export function resetUnsaved() {
  unsaved = null;
  question = null;
  notify();
}
