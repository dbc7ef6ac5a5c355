// @vitest-environment happy-dom
// The timeline editor against a stand-in for the native side: a timeline from gallery items, the
// render request it sends, the progress bar, and the page without ffmpeg.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import { VideoEditor } from './video_editor';

let native: NativeStandIn;

class GalleryStandIn extends NativeStandIn {
  protected override unanswered(cmd: string): unknown {
    if (cmd === 'list_gallery') {
      return [
        { id: 'img-1', mediaType: 'image', prompt: 'a cat', filename: 'a.png' },
        { id: 'vid-1', mediaType: 'video', prompt: 'a dog', filename: 'b.mp4' },
        { id: 'snd-1', mediaType: 'audio', prompt: 'a tune', filename: 'c.mp3' },
      ];
    }
    if (cmd === 'get_gallery_item_path') return `/gallery/media/${String(this.calls.at(-1)?.args.id)}`;
    return null;
  }
}

beforeEach(() => {
  native = new GalleryStandIn();
  native.answers.set('check_ffmpeg', () => ({ available: true, path: 'ffmpeg', version: 'ffmpeg version 5.1' }));
  mount(native);
});

afterEach(unmount);

describe('video editor', () => {
  it('builds a timeline from gallery items and renders it with progress', async () => {
    let finish: (value: { galleryId: string }) => void = () => {};
    native.answers.set('render_video', () => new Promise((resolve) => (finish = resolve)));
    await show(<VideoEditor />);
    expect(find('[data-ffmpeg-status]').textContent).toBe('Rendering with ffmpeg: ffmpeg version 5.1');
    await click(find('[data-add-clip="img-1"]'));
    await click(find('[data-add-clip="vid-1"]'));
    await type('[aria-label="Caption of clip 1"]', 'Hello');
    await type('[aria-label="Fade after clip 1"]', '750');
    await click(find('[aria-label="Move clip 2 up"]'));
    expect(find('[data-clip="0"]').textContent).toContain('a dog');
    find<HTMLSelectElement>('#video-audio').value = 'snd-1';
    find('#video-audio').dispatchEvent(new Event('change'));
    await settle();
    await click(button('Render video'));
    expect(native.sent('render_video')).toEqual([
      {
        request: {
          clips: [
            { filePath: '/gallery/media/vid-1', durationMs: 4000, transitionMs: 500, caption: null },
            { filePath: '/gallery/media/img-1', durationMs: 4000, transitionMs: 750, caption: 'Hello' },
          ],
          audio: { filePath: '/gallery/media/snd-1' },
          width: 1920, height: 1080, fps: 30, crf: 23, ffmpegPath: null, prompt: null, subtitleSize: null,
        },
      },
    ]);
    native.emit('video-render-progress', { pct: 0.25 });
    await settle();
    expect(find<HTMLProgressElement>('[data-render-progress]').value).toBe(0.25);
    finish({ galleryId: 'new-video' });
    native.emit('video-render-progress', { pct: 1 });
    await settle();
    expect(find('[data-rendered]').textContent).toContain('Saved to the gallery.');
    expect(find('[data-rendered] a').getAttribute('data-gallery-id')).toBe('new-video');
  });

  it('says when ffmpeg is missing and names the Debian package', async () => {
    native.answers.set('check_ffmpeg', () => ({ available: false, path: '', version: '' }));
    await show(<VideoEditor />);
    expect(find('[data-ffmpeg-missing]').textContent).toContain('Debian package ffmpeg');
    await click(find('[data-add-clip="img-1"]'));
    expect(button('Render video').disabled).toBe(true);
  });

  it('shows the error of a failed render', async () => {
    native.answers.set('render_video', () => Promise.reject('FFmpeg exited with code 1 — bad input'));
    await show(<VideoEditor />);
    await click(find('[data-add-clip="img-1"]'));
    await click(button('Render video'));
    expect(root.querySelector('[role="alert"]')?.textContent).toBe('FFmpeg exited with code 1 — bad input');
  });
});
