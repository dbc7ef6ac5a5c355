// Editing a picture with a prompt (xAI), reading the text in a picture and the on-device picture
// analyses, all from a file the user picks.

import { useState } from 'preact/hooks';

import { errorText, invoke } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import type { ImageEditReply } from '../../generated/commands';
import { dataUrl } from '../gallery/commands';
import { MediaPreview } from '../gallery/media_preview';

export interface PickedImage {
  base64: string;
  format: string;
}

// The picked file's bytes as base64 and its extension as the format.
export function readPicked(file: File): Promise<PickedImage> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const text = String(reader.result);
      const format = (file.name.split('.').pop() ?? 'png').toLowerCase();
      resolve({ base64: text.slice(text.indexOf(',') + 1), format });
    };
    reader.onerror = () => reject(reader.error?.message ?? 'The file could not be read');
    reader.readAsDataURL(file);
  });
}

function ImagePicker(props: { id: string; onPicked: (image: PickedImage) => void; onError: (text: string) => void }) {
  return (
    <div class="field-row">
      <label for={props.id}>Picture</label>
      <input id={props.id} type="file" accept="image/*"
        onChange={(e) => {
          const file = (e.target as HTMLInputElement).files?.[0];
          if (file) readPicked(file).then(props.onPicked, (failure) => props.onError(String(failure)));
        }} />
    </div>
  );
}

export function EditPanel() {
  const [picked, setPicked] = useState<PickedImage | null>(null);
  const [prompt, setPrompt] = useState('');
  const [reply, setReply] = useState<ImageEditReply | null>(null);
  const action = useAction();
  return (
    <fieldset class="panel" data-panel="image-edit">
      <legend>Edit</legend>
      <ImagePicker id="edit-picture" onPicked={setPicked} onError={action.setError} />
      <div class="field-row">
        <label for="edit-prompt">Change</label>
        <textarea id="edit-prompt" rows={2} value={prompt} onInput={(e) => setPrompt((e.target as HTMLTextAreaElement).value)} />
      </div>
      <button type="button" data-edit disabled={action.busy || !picked || !prompt}
        onClick={() =>
          action.run(async () => {
            if (!picked) return;
            setReply(await invoke('edit_image', {
              request: { prompt, imageBase64: picked.base64, imageFormat: picked.format },
            }));
          })}>
        Edit
      </button>
      {reply?.images.map((image) => (
        <MediaPreview key={image.index} mediaType="image" format={image.format}
          src={dataUrl('image', image.format, image.base64Data)} label={prompt} />
      ))}
      <ErrorText text={action.error} />
    </fieldset>
  );
}

export function OcrPanel() {
  const [picked, setPicked] = useState<PickedImage | null>(null);
  const [text, setText] = useState<string | null>(null);
  const action = useAction();
  return (
    <fieldset class="panel" data-panel="image-ocr">
      <legend>Read text</legend>
      <ImagePicker id="ocr-picture" onPicked={setPicked} onError={action.setError} />
      <button type="button" data-ocr disabled={action.busy || !picked}
        onClick={() =>
          action.run(async () => {
            if (!picked) return;
            setText(await invoke('extract_text_from_image', { base64Data: picked.base64, format: picked.format }));
          })}>
        Read text
      </button>
      {text !== null && <pre class="ocr-text" data-ocr-text>{text}</pre>}
      <ErrorText text={action.error} />
    </fieldset>
  );
}

// Depth map, saliency map and background removal come from the operating system's vision
// frameworks, which this desktop lacks: the native side answers why, and that is shown calmly.
const analyses = [
  { command: 'vision_depth_map', label: 'Depth map' },
  { command: 'vision_saliency_map', label: 'Saliency map' },
  { command: 'vision_remove_background', label: 'Remove background' },
] as const;

export function AnalysisPanel() {
  const [picked, setPicked] = useState<PickedImage | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const action = useAction();
  const analyse = (command: (typeof analyses)[number]['command']) =>
    action.run(async () => {
      if (!picked) return;
      setNote(null);
      try {
        await invoke(command, { imageBase64: picked.base64 });
        setNote('Done.');
      } catch (failure) {
        setNote(errorText(failure));
      }
    });
  return (
    <fieldset class="panel" data-panel="image-analysis">
      <legend>Analyse</legend>
      <ImagePicker id="analysis-picture" onPicked={setPicked} onError={action.setError} />
      <div class="actions">
        {analyses.map(({ command, label }) => (
          <button key={command} type="button" data-analysis={command} disabled={action.busy || !picked}
            onClick={() => analyse(command)}>
            {label}
          </button>
        ))}
      </div>
      {note && <p class="hint" data-analysis-note>{note}</p>}
      <ErrorText text={action.error} />
    </fieldset>
  );
}
