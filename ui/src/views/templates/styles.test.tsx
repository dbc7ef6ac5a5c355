// @vitest-environment happy-dom
// The built-in style templates offered where a generation takes a template: the image page's
// picker beside the user's templates, and the video form's template field.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, click, find, mount, show, type, unmount } from '../../test_support/page_harness';
import { VideoPanel } from '../video/video_panel';
import { templateCommands } from './commands';
import { TemplatePicker } from './picker';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  native.answers.set('list_user_templates', () => []);
  mount(native);
});

afterEach(unmount);

describe('style templates', () => {
  it('are offered by name in the image picker, after the user’s templates', async () => {
    native.answers.set('get_image_templates', () => [
      { name: 'ghibli', description: 'Studio Ghibli style', category: 'Artistic' },
      { name: 'noir', description: 'Film noir B&W', category: 'Cinematic' },
    ]);
    let chosen = '';
    await show(
      <TemplatePicker id="pick" value="" onChange={(id) => (chosen = id)} styles={templateCommands.imageStyles} />,
    );
    const group = find('#pick optgroup');
    expect(group.getAttribute('label')).toBe('Built-in styles');
    expect([...group.querySelectorAll('option')].map((o) => o.getAttribute('value'))).toEqual(['ghibli', 'noir']);
    await type('#pick', 'noir');
    expect(chosen).toBe('noir');
  });

  it('fill the video form’s template suggestions, and the name typed goes with the request', async () => {
    native.answers.set('get_video_templates', () => [
      { name: 'cinematic-epic', description: 'Hollywood cinematic', category: 'Cinematic' },
    ]);
    native.answers.set('generate_video', () => new Promise(() => undefined) as never);
    await show(<VideoPanel />);
    expect(native.sent('get_video_templates')).toHaveLength(1);
    expect(find('#video-template').getAttribute('list')).toBe('video-styles');
    expect([...find('#video-styles').querySelectorAll('option')].map((o) => o.getAttribute('value'))).toEqual([
      'cinematic-epic',
    ]);
    await type('#video-prompt', 'a duck');
    await type('#video-template', 'cinematic-epic');
    await click(find('[data-generate]'));
    expect(native.sent('generate_video')[0].request).toMatchObject({ templateName: 'cinematic-epic' });
  });
});
