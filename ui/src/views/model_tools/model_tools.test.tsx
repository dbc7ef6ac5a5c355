// @vitest-environment happy-dom
// The route advice panel against a stand-in for the native router: what it sends and shows.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import { RouteAdvice } from './route_advice';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

describe('route advice', () => {
  it('sends blank choices as absent and shows the decision', async () => {
    native.answers.set('model_route', () => ({ model: 'gpt-5', provider: 'openai', reason: 'Only available provider' }));
    await show(<RouteAdvice />);
    await type('#route-prompt', 'hello there');
    await type('#route-override', '   ');
    await click(button('Advise'));
    expect(native.sent('model_route')).toEqual([{ prompt: 'hello there', category: null, modelOverride: null }]);
    expect(find('[data-field="model"]').textContent).toBe('gpt-5');
    expect(find('[data-field="reason"]').textContent).toBe('Only available provider');
  });

  it('sends the chosen task and model, and shows a refusal where the decision would be', async () => {
    native.answers.set('model_route', () => {
      throw new Error('invalid args `request` for command `model_route`: missing field `prompt`');
    });
    await show(<RouteAdvice />);
    await type('#route-category', 'research');
    await type('#route-override', 'claude-opus');
    await click(button('Advise'));
    expect(native.sent('model_route')).toEqual([{ prompt: '', category: 'research', modelOverride: 'claude-opus' }]);
    expect(find('[role="alert"]').textContent).toContain('missing field');
    expect(root.querySelector('[data-field="model"]')).toBeNull();
  });
});
