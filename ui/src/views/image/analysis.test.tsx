// @vitest-environment happy-dom
// Panels that work on a file the user picks: the picture analyses, which this desktop answers with
// the reason they are unavailable, and the video edit with an instruction.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, click, find, mount, show, type, unmount, settle } from '../../test_support/page_harness';
import { VideoEditPanel } from '../video/video_edit_panel';
import { AnalysisPanel } from './edit_panels';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

async function pick(selector: string, file: File, enabled: string) {
  const input = find<HTMLInputElement>(selector);
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  input.dispatchEvent(new Event('change', { bubbles: true }));
  for (let i = 0; i < 50 && find<HTMLButtonElement>(enabled).disabled; ++i) await new Promise((r) => setTimeout(r, 5));
  await settle();
}

describe('the picture analyses', () => {
  it('send the picked picture and show the answer as a note', async () => {
    native.answers
      .set('vision_depth_map', () => Promise.reject('Vision.framework is only available on Apple platforms'))
      .set('vision_remove_background', () =>
        Promise.reject('Background removal is only available on Apple (iOS/macOS) and Android'));
    await show(<AnalysisPanel />);
    expect(find<HTMLButtonElement>('[data-analysis="vision_depth_map"]').disabled).toBe(true);
    await pick('#analysis-picture', new File(['abc'], 'cat.png', { type: 'image/png' }),
      '[data-analysis="vision_depth_map"]');
    await click(find('[data-analysis="vision_depth_map"]'));
    expect(native.sent('vision_depth_map')).toEqual([{ imageBase64: 'YWJj' }]);
    expect(find('[data-analysis-note]').textContent).toBe('Vision.framework is only available on Apple platforms');
    await click(find('[data-analysis="vision_remove_background"]'));
    expect(find('[data-analysis-note]').textContent).toBe(
      'Background removal is only available on Apple (iOS/macOS) and Android');
    await click(find('[data-analysis="vision_saliency_map"]'));
    expect(native.sent('vision_saliency_map')).toEqual([{ imageBase64: 'YWJj' }]);
  });
});

describe('the video edit', () => {
  it('sends the picked video with its format and shows the finished address', async () => {
    native.answers.set('edit_video', () => ({
      videoUrl: 'https://video.test/out.mp4', model: 'grok-imagine-video', duration: 6, processingTimeMs: 42000,
    }));
    await show(<VideoEditPanel />);
    await type('#video-edit-prompt', 'make it rain');
    await pick('#video-edit-file', new File(['xyz'], 'Clip.MOV', { type: 'video/quicktime' }), '[data-edit-video]');
    await click(find('[data-edit-video]'));
    expect(native.sent('edit_video')).toEqual([
      { request: { prompt: 'make it rain', videoBase64: 'eHl6', videoFormat: 'mov' } },
    ]);
    expect(find('[data-video-edit-result]').textContent).toBe(
      'https://video.test/out.mp4 · grok-imagine-video · 6 s · 42 s to make');
  });
});
