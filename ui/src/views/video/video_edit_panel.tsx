// Changing a short video the user picks with a text instruction (xAI); the answer is the address
// of the finished video, which is shown, not downloaded.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import type { VideoEditResult } from '../../generated/commands';
import { readPicked, type PickedImage } from '../image/edit_panels';
import { videoCommands } from './commands';

export function VideoEditPanel() {
  const [picked, setPicked] = useState<PickedImage | null>(null);
  const [prompt, setPrompt] = useState('');
  const [result, setResult] = useState<VideoEditResult | null>(null);
  const action = useAction();
  return (
    <fieldset class="panel" data-panel="video-edit">
      <legend>Edit a video</legend>
      <div class="field-row">
        <label for="video-edit-file">Video</label>
        <input id="video-edit-file" type="file" accept="video/mp4,video/quicktime,video/webm"
          onChange={(e) => {
            const file = (e.target as HTMLInputElement).files?.[0];
            if (file) readPicked(file).then(setPicked, (failure) => action.setError(String(failure)));
          }} />
      </div>
      <div class="field-row">
        <label for="video-edit-prompt">Change</label>
        <textarea id="video-edit-prompt" rows={2} value={prompt}
          onInput={(e) => setPrompt((e.target as HTMLTextAreaElement).value)} />
      </div>
      <button type="button" data-edit-video disabled={action.busy || !picked || !prompt}
        onClick={() =>
          action.run(async () => {
            if (!picked) return;
            setResult(await videoCommands.edit({ prompt, videoBase64: picked.base64, videoFormat: picked.format }));
          })}>
        {action.busy ? 'Editing…' : 'Edit'}
      </button>
      {result && (
        <p class="hint" data-video-edit-result>
          <a href={result.videoUrl} target="_blank" rel="noreferrer noopener">{result.videoUrl}</a> · {result.model}
          {result.duration !== null && ` · ${result.duration} s`} · {Math.round(result.processingTimeMs / 1000)} s to make
        </p>
      )}
      <ErrorText text={action.error} />
    </fieldset>
  );
}
