// The native gallery store as the gallery page and the media panels use it; the records are the
// native declarations' (generated/commands.ts).

import { invoke } from '../../bridge';

export type { GalleryItem } from '../../generated/commands';

export const galleryCommands = {
  list: () => invoke('list_gallery'),
  load: (id: string) => invoke('load_gallery_media', { id }),
  remove: (id: string) => invoke('delete_gallery_item', { id }),
  removeMany: (ids: string[]) => invoke('delete_gallery_items', { ids }),
  exportTo: (id: string, destinationPath: string) => invoke('export_gallery_item', { id, destinationPath }),
  importFile: (sourcePath: string) => invoke('import_gallery_file', { sourcePath }),
  zip: (ids: string[]) => invoke('zip_gallery_export', { ids }),
  share: (id: string) => invoke('share_gallery_file', { id }),
  shareFile: (path: string, mime: string) => invoke('share_file_path', { path, mime }),
  copyFile: (srcPath: string, dstPath: string) => invoke('copy_file_to', { srcPath, dstPath }),
  save: (item: {
    base64Data: string;
    format: string;
    mediaType: string;
    prompt: string;
    revisedPrompt: string | null;
    provider: string;
    model: string;
    processingTimeMs: number;
  }) => invoke('save_to_gallery', item),
};

// The MIME type a data URL of this media needs.
export function mimeOf(mediaType: string, format: string): string {
  const lower = format.toLowerCase();
  if (mediaType === 'video') return `video/${lower === 'mov' ? 'quicktime' : lower}`;
  if (mediaType === 'audio') return `audio/${lower === 'mp3' ? 'mpeg' : lower}`;
  return `image/${lower === 'jpg' ? 'jpeg' : lower}`;
}

export function dataUrl(mediaType: string, format: string, base64: string): string {
  return `data:${mimeOf(mediaType, format)};base64,${base64}`;
}

// The MIME type of a file on disk, by its extension, in the gallery's three kinds.
export function mimeOfPath(path: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  const format = dot > 0 ? name.slice(dot + 1).toLowerCase() : 'jpg';
  const video = ['mp4', 'mov', 'avi', 'mkv', 'webm'];
  const audio = ['mp3', 'wav', 'ogg', 'flac', 'aac', 'm4a'];
  return mimeOf(video.includes(format) ? 'video' : audio.includes(format) ? 'audio' : 'image', format);
}
