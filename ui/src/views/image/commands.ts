// The native image commands as the Image page uses them.

import { invoke } from '../../bridge';
import type { ImageEditMultiRequest, ImageRequest, MediaClip, MediaFile } from '../../generated/commands';

export type { ImageGenerationResult, ImageRequest } from '../../generated/commands';

// The payload of "media-job:update": one per background job, when it ends. Every key is present;
// absent values are null.
export interface MediaJob {
  jobId: string;
  mediaType: string;
  status: string;
  prompt: string;
  model: string;
  provider: string;
  images: MediaFile[] | null;
  videos: MediaClip[] | null;
  revisedPrompt: string | null;
  processingTimeMs: number | null;
  galleryIds: string[] | null;
  error: string | null;
}

export const imageCommands = {
  generate: (request: ImageRequest) => invoke('generate_image', { request }),
  generateInBackground: (request: ImageRequest) => invoke('generate_image_async', { request }),
  editMulti: (request: ImageEditMultiRequest) => invoke('image_edit_multi', { request }),
  editMultiInBackground: (request: ImageEditMultiRequest) => invoke('image_edit_multi_async', { request }),
};

// The providers of the multi-image edit, by the words the command takes.
export const EDIT_PROVIDERS: readonly { id: string; label: string }[] = [
  { id: 'gemini_flash', label: 'Gemini Flash' },
  { id: 'gemini_pro', label: 'Gemini Pro' },
  { id: 'gpt_image', label: 'GPT-Image-1' },
  { id: 'xai', label: 'xAI Imagine' },
];

// The provider words the image commands take, with what the page calls them.
export const IMAGE_PROVIDERS: readonly { id: string; label: string }[] = [
  { id: 'xai_imagine', label: 'xAI Imagine' },
  { id: 'xai_imagine_pro', label: 'xAI Imagine Pro' },
  { id: 'openai_gpt_image1', label: 'GPT-Image-1' },
  { id: 'openai_gpt_image1_mini', label: 'GPT-Image-1 mini' },
  { id: 'openai_gpt_image15', label: 'GPT-Image-1.5' },
  { id: 'openai_dalle3', label: 'DALL·E 3' },
  { id: 'openai_dalle2', label: 'DALL·E 2' },
  { id: 'gemini_flash', label: 'Gemini Flash Image' },
  { id: 'gemini_flash_2', label: 'Gemini 3.1 Flash Image' },
  { id: 'gemini_pro', label: 'Gemini Pro Image' },
  { id: 'google_genai', label: 'Imagen 4 (Gemini API)' },
  { id: 'google_vertex', label: 'Imagen 4 (Vertex AI)' },
];
