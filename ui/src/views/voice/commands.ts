// The native voice commands as the Voice page calls them.

import { invoke } from '../../bridge';

export interface VoiceConfig {
  voice?: string;
  instructions?: string;
  sandboxPath?: string | null;
  toolsEnabled?: boolean;
  sessionId?: string | null;
}

export type {
  VoicePermissionRequest as PermissionRequest,
  VoiceSessionSummary as SessionSummary,
  VoiceTranscriptEntry as TranscriptEntry,
} from '../../generated/commands';

export const voiceCommands = {
  start: (config: VoiceConfig) => invoke('voice_session_start', { config }),
  stop: () => invoke('voice_session_stop'),
  sendText: (text: string) => invoke('voice_send_text', { text }),
  sendAudio: (audio: string) => invoke('voice_send_audio', { audio }),
  list: (sandboxPath: string) => invoke('voice_list_sessions', { sandboxPath }),
  transcript: (sandboxPath: string, sessionId: string) => invoke('voice_get_transcript', { sandboxPath, sessionId }),
  remove: (sandboxPath: string, sessionId: string) => invoke('voice_delete_session', { sandboxPath, sessionId }),
  sendOutput: (callId: string, output: string) => invoke('voice_send_function_result', { callId, output }),
  reply: (text: string, voice: string) => invoke('grok_voice_send', { request: { text, voice } }),
  answer: (requestId: string, approved: boolean, remember: boolean) =>
    invoke('agent_permission_response', { response: { requestId, approved, remember } }),
};
