// Music from a prompt (Lyria 2 or Lyria RealTime, or the maker's service in managed mode): the clips
// come back here and each can be saved to the gallery.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import type { MusicGenerationResult, MusicRequest } from '../../generated/commands';
import { dataUrl, galleryCommands } from '../gallery/commands';
import { MediaPreview } from '../gallery/media_preview';
import { videoCommands } from './commands';

function wholeNumber(text: string): number | null {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) || value < 0 ? null : value;
}

export function MusicPanel() {
  const [prompt, setPrompt] = useState('');
  const [provider, setProvider] = useState('lyria');
  const [negativePrompt, setNegativePrompt] = useState('');
  const [duration, setDuration] = useState('');
  const [bpm, setBpm] = useState('');
  const [project, setProject] = useState('');
  const [result, setResult] = useState<MusicGenerationResult | null>(null);
  const [saved, setSaved] = useState<ReadonlySet<number>>(new Set());
  const action = useAction();

  const request = (): MusicRequest => ({
    prompt,
    provider,
    negativePrompt: negativePrompt || null,
    seed: null,
    sampleCount: null,
    durationSeconds: wholeNumber(duration),
    bpm: wholeNumber(bpm),
    temperature: null,
    guidance: null,
    density: null,
    brightness: null,
    scale: null,
    muteBass: null,
    muteDrums: null,
    onlyBassAndDrums: null,
    weight: null,
    gcpProjectId: project || null,
  });
  const save = (index: number) =>
    action.run(async () => {
      if (!result) return;
      const clip = result.audioClips[index];
      await galleryCommands.save({
        base64Data: clip.base64Data, format: clip.format, mediaType: 'audio', prompt, revisedPrompt: null,
        provider: result.provider, model: result.model, processingTimeMs: result.processingTimeMs,
      });
      setSaved((old) => new Set(old).add(index));
    });

  return (
    <fieldset class="panel" data-panel="music">
      <legend>Music</legend>
      <div class="field-row">
        <label for="music-prompt">Prompt</label>
        <textarea id="music-prompt" rows={2} value={prompt} onInput={(e) => setPrompt((e.target as HTMLTextAreaElement).value)} />
      </div>
      <div class="field-row">
        <label for="music-provider">Provider</label>
        <select id="music-provider" value={provider} onChange={(e) => setProvider((e.target as HTMLSelectElement).value)}>
          <option value="lyria">Lyria 2 (Vertex AI)</option>
          <option value="lyria_realtime">Lyria RealTime (Gemini API)</option>
        </select>
      </div>
      <TextField id="music-negative" label="Avoid" value={negativePrompt} onInput={setNegativePrompt} />
      <TextField id="music-duration" label="Seconds" value={duration} placeholder="30" onInput={setDuration} />
      <TextField id="music-bpm" label="BPM" value={bpm} onInput={setBpm} />
      <TextField id="music-project" label="Google Cloud project" value={project} onInput={setProject} />
      <div class="actions">
        <button type="button" data-music disabled={action.busy || !prompt}
          onClick={() =>
            action.run(async () => {
              setResult(null);
              setSaved(new Set());
              setResult(await videoCommands.music(request()));
            })}>
          Generate music
        </button>
      </div>
      <ErrorText text={action.error} />
      {result && (
        <div class="music-results" data-music-results>
          <p class="hint">
            {result.model} · {result.processingTimeMs} ms
          </p>
          {result.audioClips.map((clip, index) => (
            <figure key={clip.index} data-clip={index}>
              <MediaPreview mediaType="audio" format={clip.format} src={dataUrl('audio', clip.format, clip.base64Data)}
                label={prompt} />
              <button type="button" data-save-clip={index} onClick={() => save(index)} disabled={saved.has(index)}>
                {saved.has(index) ? 'Saved' : 'Save to gallery'}
              </button>
            </figure>
          ))}
        </div>
      )}
    </fieldset>
  );
}
