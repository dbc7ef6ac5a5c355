// The native video, music and speech commands as the Video page uses them.

import { invoke } from '../../bridge';
import type { MusicRequest, SttRequest, TtsRequest, VideoEditRequest, VideoRequest } from '../../generated/commands';

export const videoCommands = {
  generate: (request: VideoRequest) => invoke('generate_video', { request }),
  generateInBackground: (request: VideoRequest) => invoke('generate_video_async', { request }),
  edit: (request: VideoEditRequest) => invoke('edit_video', { request }),
  music: (request: MusicRequest) => invoke('generate_music', { request }),
  speak: (request: TtsRequest) => invoke('text_to_speech', { request }),
  transcribeFile: (filePath: string) => invoke('transcribe_audio_file', { filePath }),
  transcribe: (request: SttRequest) => invoke('speech_to_text', { request }),
};

export const VIDEO_PROVIDERS: readonly { id: string; label: string }[] = [
  { id: 'grok_video', label: 'Grok video (xAI)' },
  { id: 'sora', label: 'Sora 2' },
  { id: 'sora_pro', label: 'Sora 2 Pro' },
  { id: 'veo_genai_31', label: 'Veo 3.1 (Gemini API)' },
  { id: 'veo_genai_31_fast', label: 'Veo 3.1 fast (Gemini API)' },
  { id: 'veo_vertex_31', label: 'Veo 3.1 (Vertex AI)' },
];
