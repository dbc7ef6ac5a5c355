// The chat as the chat page drives it, and the events a running chat reports.

import { invoke } from '../../bridge';
import type { GenerateTextResponse, ModelInfo } from '../../generated/commands';

export type ChatRequest = Parameters<typeof chatCommands.send>[0];

export const chatCommands = {
  send: (request: {
    prompt: string;
    provider: string;
    model?: string;
    history: { role: string; content: string }[];
    tools: string[];
    images: { base64Data: string; format: string }[];
    imageModel?: string;
    videoModel?: string;
    imageSettings?: { aspectRatio?: string };
    videoSettings?: { duration?: number };
    linkedRagCorpusIds?: string[];
    previousResponseId?: string;
  }): Promise<GenerateTextResponse> => invoke('generate_text', { request }),
  stop: () => invoke('cancel_generation'),
  models: () => invoke('get_all_models'),
  // A prompt for the message box: the typed one improved, or a fresh idea.
  promptIdea: (promptText: string) =>
    invoke('generate_prompt_idea', { mediaType: 'image', ...(promptText.trim() ? { promptText } : {}) }),
  saveMedia: (base64Data: string, format: string) => invoke('save_chat_media', { base64Data, format }),
  loadMedia: (mediaId: string, format: string) => invoke('load_chat_media', { mediaId, format }),
  downloadPage: (url: string) => invoke('download_webpage', { url }),
};

// "chat-tool-call" and "chat-tool-result".
export interface ToolEvent {
  toolCallId: string;
  name: string;
  arguments: string;
  result?: string;
  status: string;
  serverSide: boolean;
}

// "chat-media-generated": media a tool finished after the answer; shown when it carries its data.
export interface MediaEvent {
  mediaType?: string;
  base64Data?: string;
  format?: string;
  url?: string;
  prompt?: string;
  revisedPrompt?: string | null;
  model?: string | null;
}

// A citation is a bare address or "[title](address)".
export function citationLink(citation: string): { title: string; url: string } {
  const named = /^\[(.*)\]\((.*)\)$/s.exec(citation);
  return named ? { title: named[1], url: named[2] } : { title: citation, url: citation };
}

// Each chat provider with the model catalogue's provider names whose text models it serves.
export const PROVIDERS = [
  { id: 'xai', label: 'xAI', catalogue: ['xAI'] },
  { id: 'claude', label: 'Anthropic', catalogue: ['Anthropic'] },
  { id: 'openai', label: 'OpenAI', catalogue: ['OpenAI'] },
  { id: 'gemini', label: 'Gemini', catalogue: ['Google'] },
  { id: 'vertex', label: 'Vertex AI', catalogue: [] },
  { id: 'deepseek', label: 'DeepSeek', catalogue: ['DeepSeek'] },
] as const;

// Whose key a chat on `provider` needs, as the key hints name it: DeepSeek's road reports its
// missing key under Anthropic's name. Vertex runs on the managed subscription's key.
export function keyProvider(provider: string): string | undefined {
  const names: Record<string, string> = {
    xai: 'xAI', claude: 'Anthropic', openai: 'OpenAI', gemini: 'Google Gemini', deepseek: 'DeepSeek',
  };
  return names[provider];
}

// The catalogue's text models of one chat provider, its default first.
export function providerChatModels(catalogue: readonly ModelInfo[], provider: string): ModelInfo[] {
  const names: readonly string[] = PROVIDERS.find((entry) => entry.id === provider)?.catalogue ?? [];
  const rows = catalogue.filter((row) => row.category === 'text' && names.includes(row.provider));
  return [...rows.filter((row) => row.isDefault), ...rows.filter((row) => !row.isDefault)];
}

export const CHAT_TOOLS = [
  { id: 'fetch_page', label: 'Read web pages' },
  { id: 'web_search', label: 'Web search' },
  { id: 'x_search', label: 'X search' },
  { id: 'generate_image', label: 'Images' },
  { id: 'generate_video', label: 'Videos' },
  { id: 'edit_image', label: 'Edit images' },
  { id: 'generate_tts_audio', label: 'Speech' },
  { id: 'joplin_search', label: 'Search notes' },
  { id: 'joplin_save_note', label: 'Save notes' },
] as const;
