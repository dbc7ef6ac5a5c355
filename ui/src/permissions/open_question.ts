// The approval question open in the app-wide dialog, so that a view can tell a tool call that
// waits for the user from one that runs.

import { useEffect, useState } from 'preact/hooks';

export interface OpenQuestion {
  requestId: string;
  toolName: string;
}

let open: OpenQuestion | null = null;
const listeners = new Set<() => void>();

export function setOpenQuestion(next: OpenQuestion | null) {
  if (open?.requestId === next?.requestId && open?.toolName === next?.toolName) return;
  open = next;
  for (const listener of listeners) listener();
}

export function useOpenQuestion(): OpenQuestion | null {
  const [, redraw] = useState(0);
  useEffect(() => {
    const listener = () => redraw((n) => n + 1);
    listeners.add(listener);
    return () => void listeners.delete(listener);
  }, []);
  return open;
}
