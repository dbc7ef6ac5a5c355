// Work not yet saved (the Editor's open file): a page store tells here what of its state is
// unsaved, and whatever would drop it (leaving the page, closing the file, quitting) asks the
// user first. It is read from the store when asked, so an edit counts from its first keystroke.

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

const sources = new Set<() => UnsavedWork | null>();
let question: Question | null = null;
const listeners = new Set<() => void>();
const notify = () => {
  for (const listener of listeners) listener();
};

// `source` answers the work its store holds unsaved, or null.
export function watchUnsaved(source: () => UnsavedWork | null) {
  sources.add(source);
}

export function unsavedWork(): UnsavedWork | null {
  for (const source of sources) {
    const work = source();
    if (work) return work;
  }
  return null;
}

// Runs `proceed` at once when nothing is unsaved; otherwise asks, and runs it only after the
// user saved or discarded the work. Cancelling leaves everything as it was.
export function askBeforeDropping(proceed: () => void) {
  const work = unsavedWork();
  if (!work) {
    proceed();
    return;
  }
  question = { work, proceed };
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
    close();
    asked.proceed();
    return Promise.resolve();
  }
  // A failed save keeps the question open, and the promise rejects with why.
  return asked.work.save().then(() => {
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
    if (!unsavedWork()) return;
    event.preventDefault();
    event.returnValue = '';
  };
  window.addEventListener('beforeunload', onBeforeUnload);
  return () => window.removeEventListener('beforeunload', onBeforeUnload);
}

// The window's close request (its title bar's button, File › Close Window, Ctrl+Q), which the
// native shell announces to the page as this cancelable event: with work unsaved the page keeps
// the window and asks, and `close` runs only once the work is saved or dropped.
export const CLOSE_REQUESTED = 'kestrune-close-requested';

// `asksItself`: whether `close` has a question of its own to ask first (whose answer comes
// later), so that the window stays until it is answered.
export function guardClose(close: () => void, asksItself: () => boolean = () => false): () => void {
  const onClose = (event: Event) => {
    if (unsavedWork()) {
      event.preventDefault();
      askBeforeDropping(close);
    } else if (asksItself()) {
      event.preventDefault();
      close();
    }
  };
  window.addEventListener(CLOSE_REQUESTED, onClose);
  return () => window.removeEventListener(CLOSE_REQUESTED, onClose);
}

// Tests start with no question open (the stores themselves are reset with the page stores).
export function resetUnsaved() {
  question = null;
  notify();
}
