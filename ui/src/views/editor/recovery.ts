// The open file's unsaved text kept on the native side (the data folder's "editor-recovery.json")
// while it is unsaved, so that an end nobody could ask about (a kill, a crash, a logout) does not
// lose it: written shortly after the typing stops, forgotten once the text is saved or discarded,
// and offered back at the next start.

import { invoke } from '../../bridge';

export type { EditorRecovery } from '../../generated/commands';
import type { EditorRecovery } from '../../generated/commands';

// How long the typing rests before the text is kept: a burst of keys writes once.
export const KEEP_DELAY_MS = 1000;

// The page's timer; tests drive it by hand.
export const recoveryClock = {
  later: (work: () => void, ms: number): unknown => setTimeout(work, ms),
  cancel: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

let timer: unknown = null;
// One write or removal at a time, in the order asked: a removal after a save never lands before
// the write it follows.
let queue: Promise<unknown> = Promise.resolve();
let kept = false;

function enqueue(work: () => Promise<unknown>) {
  queue = queue.then(work).catch((error) => console.warn('Could not keep the unsaved text:', error));
}

// `current` answers what is unsaved when the delay has passed (null: nothing).
export function keepSoon(current: () => EditorRecovery | null) {
  if (timer !== null) recoveryClock.cancel(timer);
  timer = recoveryClock.later(() => {
    timer = null;
    const unsaved = current();
    if (unsaved) {
      kept = true;
      enqueue(() => invoke('editor_recovery_save', { path: unsaved.path, text: unsaved.text }));
    } else forget();
  }, KEEP_DELAY_MS);
}

// The text was saved or discarded: nothing is kept any longer.
export function forget() {
  if (timer !== null) recoveryClock.cancel(timer);
  timer = null;
  if (!kept) return;
  kept = false;
  enqueue(() => invoke('editor_recovery_clear'));
}

// What an earlier run kept, if anything; it is this run's to forget from now on.
export async function keptFromBefore(): Promise<EditorRecovery | null> {
  const found = await invoke('editor_recovery_load');
  if (found) kept = true;
  return found ?? null;
}

// Forgets what an earlier run kept even where this run has not seen it (a file it could not read).
export function dropKept() {
  kept = true;
  forget();
}

// Every write and removal asked so far has been answered (tests).
export function recoveryIdle(): Promise<unknown> {
  return queue;
}

// Tests start with nothing kept and nothing pending.
export function resetRecovery() {
  if (timer !== null) recoveryClock.cancel(timer);
  timer = null;
  kept = false;
  queue = Promise.resolve();
}

// The lines of a text as the file commands count them: a line ends at "\n", the text after the
// last one is a further line only when it is not empty, and the empty text has none.
export function lineCount(text: string): number {
  let lines = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) lines++;
  return text === '' || text.endsWith('\n') ? lines : lines + 1;
}
