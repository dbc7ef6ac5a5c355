// What the page shows of an embedding run or an import, folded from "graph-embed-progress".

import { counted } from '../../controls/plural';

export interface EmbedView {
  phase: string;
  done: number;
  total: number;
  text: string;
}

export const EMBED_IDLE: EmbedView = { phase: 'idle', done: 0, total: 0, text: '' };

const num = (value: unknown) => (typeof value === 'number' ? value : 0);

// The event is any JSON object (generated/commands.ts declares it so); anything else changes nothing.
export function foldEmbed(view: EmbedView, payload: unknown): EmbedView {
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) return view;
  const event: Record<string, unknown> = { ...payload };
  const phase = typeof event.phase === 'string' ? event.phase : view.phase;
  switch (phase) {
    case 'preparing':
      return { phase, done: 0, total: num(event.total_to_embed), text: `Preparing: ${counted(num(event.total_to_embed), 'function')} to embed` };
    case 'generating':
      return { ...view, phase, text: `Generating: ${num(event.total_generated)} of ${num(event.total_to_embed)}` };
    case 'writing':
      if (typeof event.total_written === 'number') {
        return { ...view, phase, done: num(event.total_written), text: `Writing: ${num(event.total_written)} of ${view.total} stored` };
      }
      return { ...view, phase, total: num(event.total), text: `Writing ${counted(num(event.total), 'embedding')}…` };
    case 'indexing':
      return { ...view, phase, done: view.total, text: 'Rebuilding the vector index…' };
    case 'complete': {
      const written = num(event.total_written ?? event.written);
      const errors = num(event.total_errors ?? event.errors);
      return { ...view, phase, done: view.total, text: `Complete: ${written} stored, ${counted(errors, 'error')} in ${num(event.elapsed_ms)} ms` };
    }
    case 'loading':
      return { phase, done: 0, total: 0, text: 'Reading the embedding file…' };
    case 'loaded':
      return { ...view, phase, text: `Loaded ${counted(num(event.total_chunks), 'chunk')} from ${counted(num(event.files), 'file')}` };
    case 'matching':
      return { ...view, phase, text: `Matching ${counted(num(event.total_functions), 'function')}…` };
    case 'matched':
      return { ...view, phase, text: `Matched ${num(event.matched)}, unmatched ${num(event.unmatched)}` };
    default:
      return { ...view, phase };
  }
}
