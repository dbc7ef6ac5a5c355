// The editor's timeline: gallery items in play order with their times and captions, and the
// request a render of it sends.

import type { ClipSpec, RenderVideoRequest } from './editor_commands';

export interface TimelineClip {
  key: number;
  galleryId: string;
  label: string;
  isVideo: boolean;
  durationMs: number;
  transitionMs: number;
  caption: string;
}

export interface RenderSettings {
  width: number;
  height: number;
  fps: number;
  crf: number;
}

export const FRAME_SIZES = [
  { label: '1920 × 1080 (landscape)', width: 1920, height: 1080 },
  { label: '1080 × 1920 (portrait)', width: 1080, height: 1920 },
  { label: '1080 × 1080 (square)', width: 1080, height: 1080 },
  { label: '1280 × 720', width: 1280, height: 720 },
] as const;

export const DEFAULT_SETTINGS: RenderSettings = { width: 1920, height: 1080, fps: 30, crf: 23 };

export function move<T>(list: T[], index: number, by: -1 | 1): T[] {
  const to = index + by;
  if (to < 0 || to >= list.length) return list;
  const next = [...list];
  [next[index], next[to]] = [next[to], next[index]];
  return next;
}

// Whole non-negative milliseconds from what the user typed; 0 for anything else.
export function wholeMs(text: string): number {
  const value = Math.round(Number(text));
  return Number.isFinite(value) && value > 0 ? value : 0;
}

// The render request, with each gallery item's file path looked up.
export async function buildRequest(
  clips: TimelineClip[],
  audioId: string,
  settings: RenderSettings,
  pathOf: (id: string) => Promise<string>,
): Promise<RenderVideoRequest> {
  const specs: ClipSpec[] = [];
  for (const clip of clips) {
    specs.push({
      filePath: await pathOf(clip.galleryId),
      durationMs: clip.durationMs,
      transitionMs: clip.transitionMs,
      caption: clip.caption.trim() === '' ? null : clip.caption,
    });
  }
  return {
    clips: specs,
    audio: audioId ? { filePath: await pathOf(audioId) } : null,
    width: settings.width,
    height: settings.height,
    fps: settings.fps,
    crf: settings.crf,
    ffmpegPath: null,
    prompt: null,
    subtitleSize: null,
  };
}
