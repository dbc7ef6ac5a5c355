// A session through the maker's service sends each server message as one "voice-event" (the
// realtime API's own event names); this reads one as what the page shows for the direct way.

export type ManagedVoiceEvent =
  | { kind: 'ready' }
  | { kind: 'audio'; delta: string }
  | { kind: 'transcript-delta'; delta: string }
  | { kind: 'transcript-done'; source: 'input' | 'output'; transcript: string }
  | { kind: 'speech'; speaking: boolean }
  | { kind: 'call'; callId: string; name: string; arguments: string }
  | { kind: 'error'; message: string };

const text = (value: unknown) => (typeof value === 'string' ? value : '');

// Null for messages the page has nothing to show for (response.done and the service's others).
export function managedVoiceEvent(payload: unknown): ManagedVoiceEvent | null {
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) return null;
  const event = payload as Record<string, unknown>;
  switch (event.type) {
    case 'session.created':
      return { kind: 'ready' };
    case 'response.audio.delta':
      return { kind: 'audio', delta: text(event.delta) };
    case 'response.audio_transcript.delta':
      return { kind: 'transcript-delta', delta: text(event.delta) };
    case 'response.audio_transcript.done':
      return { kind: 'transcript-done', source: 'output', transcript: text(event.transcript) };
    case 'conversation.item.input_audio_transcription.completed':
      return { kind: 'transcript-done', source: 'input', transcript: text(event.transcript) };
    case 'input_audio_buffer.speech_started':
      return { kind: 'speech', speaking: true };
    case 'input_audio_buffer.speech_stopped':
      return { kind: 'speech', speaking: false };
    case 'response.function_call_arguments.done':
      return { kind: 'call', callId: text(event.call_id), name: text(event.name), arguments: text(event.arguments) };
    case 'error': {
      const error = event.error;
      const message = typeof error === 'object' && error !== null ? text((error as Record<string, unknown>).message) : '';
      return { kind: 'error', message: message || 'unknown error' };
    }
    default:
      return null;
  }
}
