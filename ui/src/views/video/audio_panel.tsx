// The Audio tab: music and speech from text, and the transcription of an audio file on disk.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import type { SpeechResult, TranscriptionResult } from '../../generated/commands';
import { dataUrl, galleryCommands } from '../gallery/commands';
import { MediaPreview } from '../gallery/media_preview';
import { videoCommands } from './commands';
import { MusicPanel } from './music_panel';

export function AudioPanel() {
  const [text, setText] = useState('');
  const [provider, setProvider] = useState('openai');
  const [voice, setVoice] = useState('alloy');
  const [speech, setSpeech] = useState<SpeechResult | null>(null);
  const [filePath, setFilePath] = useState('');
  const [transcript, setTranscript] = useState<TranscriptionResult | null>(null);
  const speak = useAction();
  const listen = useAction();
  return (
    <div class="audio-tab" data-audio>
      <MusicPanel />
      <fieldset class="panel" data-panel="speech">
        <legend>Speech</legend>
        <div class="field-row">
          <label for="speech-text">Text</label>
          <textarea id="speech-text" rows={3} value={text} onInput={(e) => setText((e.target as HTMLTextAreaElement).value)} />
        </div>
        <div class="field-row">
          <label for="speech-provider">Provider</label>
          <select id="speech-provider" value={provider} onChange={(e) => setProvider((e.target as HTMLSelectElement).value)}>
            <option value="openai">OpenAI</option>
            <option value="gemini">Gemini</option>
          </select>
        </div>
        <TextField id="speech-voice" label="Voice" value={voice} onInput={setVoice} />
        <div class="actions">
          <button type="button" data-speak disabled={speak.busy || !text}
            onClick={() =>
              speak.run(async () =>
                setSpeech(await videoCommands.speak({
                  text, provider, model: null, voice, speed: 1, format: 'mp3', instructions: null,
                })))}>
            Speak
          </button>
          {speech && (
            <button type="button" data-save-speech
              onClick={() =>
                speak.run(() =>
                  galleryCommands.save({
                    base64Data: speech.audioBase64, format: speech.format, mediaType: 'audio', prompt: text,
                    revisedPrompt: null, provider: speech.provider, model: speech.model, processingTimeMs: 0,
                  }))}>
              Save to gallery
            </button>
          )}
        </div>
        {speech && (
          <MediaPreview mediaType="audio" format={speech.format} src={dataUrl('audio', speech.format, speech.audioBase64)}
            label={text} />
        )}
        <ErrorText text={speak.error} />
      </fieldset>
      <fieldset class="panel" data-panel="transcription">
        <legend>Transcription</legend>
        <TextField id="transcribe-path" label="Audio file" value={filePath} placeholder="~/Music/interview.mp3"
          onInput={setFilePath} />
        <div class="actions">
          <button type="button" data-transcribe disabled={listen.busy || !filePath}
            onClick={() => listen.run(async () => setTranscript(await videoCommands.transcribeFile(filePath)))}>
            Transcribe
          </button>
        </div>
        {transcript && (
          <ol class="segments" data-segments>
            {transcript.segments.map((s) => (
              <li key={s.id}>
                <span class="hint">
                  {s.start.toFixed(1)}–{s.end.toFixed(1)} s
                </span>{' '}
                {s.text}
              </li>
            ))}
          </ol>
        )}
        <ErrorText text={listen.error} />
      </fieldset>
    </div>
  );
}
