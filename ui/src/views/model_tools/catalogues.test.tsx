// @vitest-environment happy-dom
// The built-in catalogues as the model tools page shows them: models by kind of work with each
// provider's default, and the text templates with their parameters.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { ModelInfo } from '../../generated/commands';
import { NativeStandIn, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import { ModelCatalogue, TextTemplates } from './catalogues';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

const model = (id: string, provider: string, category: string, isDefault: boolean): ModelInfo => ({
  id, provider, category, isDefault, envVar: `${provider.toUpperCase()}_API_KEY`,
});

describe('model catalogue', () => {
  it('lists the models of the kind chosen by provider and asks for that provider’s default', async () => {
    const table = [
      model('gpt-5.2', 'OpenAI', 'text', true), model('gpt-5', 'OpenAI', 'text', false),
      model('grok-4-1-fast-non-reasoning', 'xAI', 'text', true),
      model('sora-2', 'OpenAI', 'video', true),
    ];
    native.answers.set('get_models_for_category', ({ category }) => table.filter((m) => m.category === category));
    native.answers.set('get_default_model', ({ provider, category }) =>
      table.find((m) => m.provider === provider && m.category === category && m.isDefault)?.id ?? null);
    await show(<ModelCatalogue />);

    expect(native.sent('get_models_for_category')).toEqual([{ category: 'text' }]);
    const listed = () => [...find('[data-catalogue-models]').querySelectorAll('code')].map((c) => c.textContent);
    expect(listed()).toEqual(['gpt-5.2', 'gpt-5']);
    expect(native.sent('get_default_model')).toEqual([{ provider: 'OpenAI', category: 'text' }]);
    expect(find('[data-catalogue-default]').textContent).toBe('Default: gpt-5.2');

    await type('#catalogue-provider', 'xAI');
    expect(listed()).toEqual(['grok-4-1-fast-non-reasoning']);
    expect(native.sent('get_default_model').at(-1)).toEqual({ provider: 'xAI', category: 'text' });

    await type('#catalogue-category', 'stt');
    expect(native.sent('get_models_for_category').at(-1)).toEqual({ category: 'stt' });
    expect(root.textContent).toContain('No model of this kind is built in.');
    // Only the names the queries take are offered.
    const offered = [...find('#catalogue-category').querySelectorAll('option')].map((o) => o.value);
    expect(offered).not.toContain('music');
    expect(offered).toHaveLength(11);
  });
});

describe('text templates', () => {
  it('shows each template with its parameters, options and defaults', async () => {
    native.answers.set('get_text_templates', () => [
      {
        name: 'email', description: 'Professional email', category: 'Business',
        parameters: [{ name: 'tone', description: 'Email tone', defaultValue: 'formal', options: ['formal', 'casual'] }],
      },
    ]);
    await show(<TextTemplates />);
    const entry = find('[data-text-template="email"]');
    expect(entry.textContent).toContain('Professional email');
    expect(entry.querySelector('li')!.textContent).toBe('tone: Email tone (formal, casual); default formal');
  });
});
