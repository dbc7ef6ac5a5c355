// A yes-or-no question before something the user may not mean to end (a program running in a
// terminal): one at a time, answered in the app's own dialog.

import { useEffect, useState } from 'preact/hooks';

export interface Confirmation {
  title: string;
  text: string;
  // The button that goes ahead ("Close", "Quit"); the other one keeps everything as it was.
  confirm: string;
}

interface Pending {
  question: Confirmation;
  answer: (yes: boolean) => void;
}

let pending: Pending | null = null;
const listeners = new Set<() => void>();
const notify = () => {
  for (const listener of listeners) listener();
};

// Resolves true once the user goes ahead, false when they keep things as they are. A question
// asked while another is open answers the older one "no".
export function askToConfirm(question: Confirmation): Promise<boolean> {
  pending?.answer(false);
  return new Promise((resolve) => {
    const asked: Pending = {
      question,
      answer: (yes) => {
        if (pending === asked) {
          pending = null;
          notify();
        }
        resolve(yes);
      },
    };
    pending = asked;
    notify();
  });
}

export function answerConfirmation(yes: boolean) {
  pending?.answer(yes);
}

export function useConfirmation(): Confirmation | null {
  const [, redraw] = useState(0);
  useEffect(() => {
    const listener = () => redraw((n) => n + 1);
    listeners.add(listener);
    return () => void listeners.delete(listener);
  }, []);
  return pending?.question ?? null;
}

// Tests start with no question open.
export function resetConfirmation() {
  pending?.answer(false);
  pending = null;
  notify();
}
