// The native commands the timeline editor uses, and the gallery it builds timelines from.

import { invoke, listen } from '../../bridge';
import type { FfmpegStatus, RenderVideoRequest, RenderVideoResult } from '../../generated/commands';

export type { ClipSpec, FfmpegStatus, RenderVideoRequest } from '../../generated/commands';

export const editorCommands = {
  checkFfmpeg: (): Promise<FfmpegStatus> => invoke('check_ffmpeg'),
  render: (request: RenderVideoRequest): Promise<RenderVideoResult> => invoke('render_video', { request }),
  // Each progress report of a running render, as a fraction from 0 to 1.
  onProgress: (handler: (fraction: number) => void) =>
    listen('video-render-progress', (payload) => handler(payload.pct)),
};

// One gallery entry as the editor needs it.
export interface GalleryEntry {
  id: string;
  mediaType: string;
  prompt: string;
  filename: string;
}

// The media gallery's own commands ("list_gallery", "get_gallery_item_path") are reached
// through this one object so the editor names nothing else of the gallery.
export const gallerySource = {
  list: (): Promise<GalleryEntry[]> => invoke('list_gallery'),
  path: (id: string) => invoke('get_gallery_item_path', { id }),
};
