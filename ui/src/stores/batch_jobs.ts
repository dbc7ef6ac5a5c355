// The batches this page submitted: the native side keeps no register of batches, so the page
// remembers their ids (in local storage, so they outlive a restart) to follow them later.

import { useEffect, useState } from 'preact/hooks';

export interface SubmittedBatch {
  id: string;
  provider: string;
  name: string;
  model: string;
  submittedAt: string;
}

const STORAGE_KEY = 'kestrune.batchJobs';

let batches: SubmittedBatch[] = load();
const listeners = new Set<(batches: SubmittedBatch[]) => void>();

function load(): SubmittedBatch[] {
  try {
    const stored = JSON.parse(globalThis.localStorage?.getItem(STORAGE_KEY) ?? '[]');
    return Array.isArray(stored) ? (stored as SubmittedBatch[]) : [];
  } catch {
    return [];
  }
}

function save(next: SubmittedBatch[]) {
  batches = next;
  globalThis.localStorage?.setItem(STORAGE_KEY, JSON.stringify(next));
  for (const listener of listeners) listener(next);
}

export function submittedBatches(): SubmittedBatch[] {
  return batches;
}

// Newest first; an id submitted again replaces its older entry.
export function rememberBatch(batch: SubmittedBatch) {
  save([batch, ...batches.filter((b) => b.id !== batch.id)]);
}

export function forgetBatch(id: string) {
  save(batches.filter((b) => b.id !== id));
}

// Tests start from an empty store.
export function resetBatchStore() {
  save([]);
}

export function useSubmittedBatches(): SubmittedBatch[] {
  const [current, setCurrent] = useState(batches);
  useEffect(() => {
    listeners.add(setCurrent);
    setCurrent(batches);
    return () => {
      listeners.delete(setCurrent);
    };
  }, []);
  return current;
}
