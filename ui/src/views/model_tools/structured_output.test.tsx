// @vitest-environment happy-dom
// The structured-output panel against a stand-in for the native command: what it sends and shows.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import { StructuredOutput, parseParams } from './structured_output';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  native.answers.set('get_structured_templates', () => [
    { name: 'quiz', description: 'Quiz questions', category: 'education', schemaName: 'quiz', parameters: [] },
  ]);
  mount(native);
});

afterEach(unmount);

describe('structured output', () => {
  it('sends the schema, template and parameters and shows the parsed answer', async () => {
    native.answers.set('structured_generate', () => ({
      content: { title: 'Volcanoes' },
      inputTokens: 9,
      outputTokens: 2,
      model: 'gpt-4.1-mini-2025',
    }));
    await show(<StructuredOutput />);
    await type('#structured-prompt', 'volcanoes');
    await type('#structured-provider', 'openai');
    await type('#structured-template', 'quiz');
    await type('#structured-schema', '{"type":"object"}');
    await type('#structured-params', 'difficulty = hard\nnot a pair');
    await click(button('Generate'));
    expect(native.sent('structured_generate')).toEqual([
      {
        request: {
          prompt: 'volcanoes',
          provider: 'openai',
          model: null,
          schema: { type: 'object' },
          schemaName: null,
          templateName: 'quiz',
          params: { difficulty: 'hard' },
          temperature: null,
          maxTokens: null,
        },
      },
    ]);
    expect(JSON.parse(find('[data-field="content"]').textContent ?? '')).toEqual({ title: 'Volcanoes' });
    expect(find('[data-field="usage"]').textContent).toContain('gpt-4.1-mini-2025');
  });

  it('refuses a schema that is not JSON without calling, and shows the command’s refusal', async () => {
    native.answers.set('structured_generate', () => {
      throw new Error('Unknown structured output provider: Gemini');
    });
    await show(<StructuredOutput />);
    await type('#structured-prompt', 'p');
    await type('#structured-schema', '{not json');
    await click(button('Generate'));
    expect(native.sent('structured_generate')).toEqual([]);
    expect(find('[role="alert"]').textContent).toContain('not valid JSON');
    await type('#structured-schema', '');
    await click(button('Generate'));
    expect(find('[role="alert"]').textContent).toContain('Unknown structured output provider');
    expect(root.querySelector('[data-field="content"]')).toBeNull();
  });

  it('reads name=value lines', () => {
    expect(parseParams('')).toBeNull();
    expect(parseParams('a=1\n=x\nb = two = 2')).toEqual({ a: '1', b: 'two = 2' });
  });
});
