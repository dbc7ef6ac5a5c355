import { useEffect, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { type FfmpegStatus, type GalleryEntry, editorCommands, gallerySource } from './editor_commands';
import { DEFAULT_SETTINGS, FRAME_SIZES, type TimelineClip, buildRequest, move, wholeMs } from './timeline';

let nextKey = 1;

// The timeline editor: gallery images and videos in order, each with its time, cross-fade and
// caption, an audio track, and a render into a new gallery video with a progress bar.
export function VideoEditor() {
  const [status, setStatus] = useState<FfmpegStatus | null>(null);
  const [items, setItems] = useState<GalleryEntry[]>([]);
  const [clips, setClips] = useState<TimelineClip[]>([]);
  const [audioId, setAudioId] = useState('');
  const [settings, setSettings] = useState(DEFAULT_SETTINGS);
  const [progress, setProgress] = useState<number | null>(null);
  const [rendered, setRendered] = useState<string | null>(null);
  const load = useAction();
  const render = useAction();

  useEffect(() => {
    void load.run(async () => {
      setStatus(await editorCommands.checkFfmpeg());
      setItems(await gallerySource.list());
    });
    return editorCommands.onProgress((fraction) => setProgress(fraction));
  }, []);

  const visuals = items.filter((i) => i.mediaType === 'image' || i.mediaType === 'video');
  const sounds = items.filter((i) => i.mediaType === 'audio' || i.mediaType === 'music');
  const add = (item: GalleryEntry) =>
    setClips((list) => [
      ...list,
      {
        key: nextKey++,
        galleryId: item.id,
        label: item.prompt || item.filename,
        isVideo: item.mediaType === 'video',
        durationMs: 4000,
        transitionMs: 500,
        caption: '',
      },
    ]);
  const update = (key: number, change: Partial<TimelineClip>) =>
    setClips((list) => list.map((c) => (c.key === key ? { ...c, ...change } : c)));
  const start = () =>
    render.run(async () => {
      setRendered(null);
      setProgress(0);
      const request = await buildRequest(clips, audioId, settings, gallerySource.path);
      const result = await editorCommands.render(request);
      setRendered(result.galleryId);
    });

  const missing = status !== null && !status.available;
  return (
    <fieldset class="panel video-editor" data-panel="video-editor">
      <legend>Timeline editor</legend>
      {status?.available && <p data-ffmpeg-status>{`Rendering with ${status.path}: ${status.version}`}</p>}
      {missing && (
        <p role="alert" data-ffmpeg-missing>
          ffmpeg was not found, so timelines cannot be rendered. Install the Debian package ffmpeg (sudo apt install
          ffmpeg) and open this page again.
        </p>
      )}
      <ErrorText text={load.error} />
      <div class="gallery-picks" data-gallery-picks>
        <h3>Gallery</h3>
        {visuals.length === 0 ? (
          <p>No images or videos in the gallery yet.</p>
        ) : (
          <ul>
            {visuals.map((item) => (
              <li key={item.id}>
                <button type="button" data-add-clip={item.id} onClick={() => add(item)}>
                  {`Add ${item.mediaType}: ${item.prompt || item.filename}`}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <table data-timeline>
        <thead>
          <tr>
            <th scope="col">#</th>
            <th scope="col">Clip</th>
            <th scope="col">Seconds</th>
            <th scope="col">Fade (ms)</th>
            <th scope="col">Caption</th>
            <th scope="col">Order</th>
          </tr>
        </thead>
        <tbody>
          {clips.map((clip, index) => (
            <tr key={clip.key} data-clip={index}>
              <td>{index + 1}</td>
              <td>{clip.label}</td>
              <td>
                {clip.isVideo ? (
                  'whole video'
                ) : (
                  <input
                    type="number"
                    min={0}
                    step={0.1}
                    aria-label={`Seconds of clip ${index + 1}`}
                    value={clip.durationMs / 1000}
                    onInput={(e) => {
                      const seconds = Number((e.target as HTMLInputElement).value);
                      update(clip.key, { durationMs: wholeMs(String(seconds * 1000)) });
                    }}
                  />
                )}
              </td>
              <td>
                <input
                  type="number"
                  min={0}
                  step={100}
                  aria-label={`Fade after clip ${index + 1}`}
                  value={clip.transitionMs}
                  onInput={(e) => update(clip.key, { transitionMs: wholeMs((e.target as HTMLInputElement).value) })}
                />
              </td>
              <td>
                <input
                  type="text"
                  aria-label={`Caption of clip ${index + 1}`}
                  value={clip.caption}
                  onInput={(e) => update(clip.key, { caption: (e.target as HTMLInputElement).value })}
                />
              </td>
              <td>
                <button
                  type="button"
                  aria-label={`Move clip ${index + 1} up`}
                  onClick={() => setClips((l) => move(l, index, -1))}
                >
                  ↑
                </button>
                <button
                  type="button"
                  aria-label={`Move clip ${index + 1} down`}
                  onClick={() => setClips((l) => move(l, index, 1))}
                >
                  ↓
                </button>
                <button
                  type="button"
                  aria-label={`Remove clip ${index + 1}`}
                  onClick={() => setClips((l) => l.filter((c) => c.key !== clip.key))}
                >
                  ✕
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <div class="field-row">
        <label for="video-audio">Audio track</label>
        <select id="video-audio" value={audioId} onChange={(e) => setAudioId((e.target as HTMLSelectElement).value)}>
          <option value="">None</option>
          {sounds.map((s) => (
            <option key={s.id} value={s.id}>
              {s.prompt || s.filename}
            </option>
          ))}
        </select>
      </div>
      <div class="field-row">
        <label for="video-size">Frame</label>
        <select
          id="video-size"
          value={`${settings.width}x${settings.height}`}
          onChange={(e) => {
            const picked = FRAME_SIZES.find((f) => `${f.width}x${f.height}` === (e.target as HTMLSelectElement).value);
            if (picked) setSettings({ ...settings, width: picked.width, height: picked.height });
          }}
        >
          {FRAME_SIZES.map((f) => (
            <option key={f.label} value={`${f.width}x${f.height}`}>
              {f.label}
            </option>
          ))}
        </select>
      </div>
      <div class="field-row">
        <label for="video-fps">Frames per second</label>
        <input
          id="video-fps"
          type="number"
          min={1}
          max={60}
          value={settings.fps}
          onInput={(e) => {
            const fps = wholeMs((e.target as HTMLInputElement).value);
            setSettings({ ...settings, fps: Math.min(60, Math.max(1, fps)) });
          }}
        />
      </div>
      <div class="field-row">
        <label for="video-crf">Quality (crf, lower is better)</label>
        <input
          id="video-crf"
          type="number"
          min={0}
          max={51}
          value={settings.crf}
          onInput={(e) => {
            const crf = wholeMs((e.target as HTMLInputElement).value);
            setSettings({ ...settings, crf: Math.min(51, crf) });
          }}
        />
      </div>
      <div class="actions">
        <button type="button" onClick={() => void start()} disabled={render.busy || clips.length === 0 || missing}>
          Render video
        </button>
      </div>
      {progress !== null && (render.busy || rendered) && (
        <progress data-render-progress max={1} value={progress} aria-label="Render progress" />
      )}
      <ErrorText text={render.error} />
      {rendered && (
        <p data-rendered>
          {'Saved to the gallery. '}
          <a href="#/gallery" data-gallery-id={rendered}>Open it in the gallery</a>
        </p>
      )}
    </fieldset>
  );
}
