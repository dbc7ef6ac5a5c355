// What the page shows of one ingest, folded from its "graph-ingest-progress" events.

import type { IngestProgress } from './commands';

export interface IngestView {
  phase: 'idle' | 'parsing' | 'writing' | 'done';
  total: number;
  current: number;
  lastPath: string;
  failures: string[];
  writing?: { files: number; functions: number; calls: number };
  completed?: Extract<IngestProgress, { type: 'completed' }>;
}

export const IDLE: IngestView = { phase: 'idle', total: 0, current: 0, lastPath: '', failures: [] };

export function fold(view: IngestView, event: IngestProgress): IngestView {
  switch (event.type) {
    case 'started':
      return { ...IDLE, phase: 'parsing', total: event.total_files };
    case 'file_processed':
      return { ...view, current: event.current, total: event.total, lastPath: event.path };
    case 'error':
      // A failed file still takes its place in the count.
      return { ...view, current: Math.min(view.current + 1, view.total), failures: [...view.failures, event.message] };
    case 'writing':
      return { ...view, phase: 'writing', current: view.total, writing: event };
    case 'completed':
      return { ...view, phase: 'done', current: view.total, completed: event };
  }
}
