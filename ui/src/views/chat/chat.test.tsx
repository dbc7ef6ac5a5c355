// @vitest-environment happy-dom
// The chat panel against a stand-in for the native side: a message with its history and tools,
// live tool activity, media, citations, tokens, the injection warning, Stop and a new chat.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import { PageSource } from './page_source';
import { ChatPanel, chatSession } from './panel';

let native: NativeStandIn;

beforeEach(() => {
  chatSession.reset();
  native = new NativeStandIn();
  // The catalogue as the native side names its providers.
  native.answers.set('get_all_models', () => [
    { id: 'grok-4', provider: 'xAI', category: 'text', isDefault: true, envVar: 'XAI_API_KEY' },
    { id: 'grok-imagine-image', provider: 'xAI', category: 'image', isDefault: true, envVar: 'XAI_API_KEY' },
    { id: 'gpt-4o', provider: 'OpenAI', category: 'text', isDefault: true, envVar: 'OPENAI_API_KEY' },
    { id: 'gemini-2.5-pro', provider: 'Google', category: 'text', isDefault: false, envVar: 'GEMINI_API_KEY' },
    { id: 'gemini-2.5-flash', provider: 'Google', category: 'text', isDefault: true, envVar: 'GEMINI_API_KEY' },
    { id: 'text-embedding-004', provider: 'Google', category: 'embeddings', isDefault: true, envVar: 'GEMINI_API_KEY' },
    { id: 'claude-opus-4-6', provider: 'Anthropic', category: 'text', isDefault: true, envVar: 'ANTHROPIC_API_KEY' },
  ]);
  mount(native);
});

afterEach(unmount);

const reply = (content: string, responseId: string | null) => ({
  content, inputTokens: 1200, outputTokens: 350, modelUsed: 'grok-4', citations: ['https://a.test/'], responseId, mediaCost: 0.07,
});

describe('chat', () => {
  it('keeps the conversation when the page is left and shows an answer on its way', async () => {
    let finish: (value: ReturnType<typeof reply>) => void = () => undefined;
    native.answers.set('generate_text', () => new Promise<ReturnType<typeof reply>>((resolve) => { finish = resolve; }));
    await show(<ChatPanel />);
    await type('#chat-prompt', 'hello');
    await click(button('Send'));
    expect(find('[data-chat-pending]').textContent).toContain('on its way');

    unmount();
    finish(reply('Hi there.', 'resp_9'));
    await settle();
    mount(native, { keepStores: true });
    await show(<ChatPanel />);
    const roles = [...root.querySelectorAll('[data-chat-messages] > li')].map((li) => li.getAttribute('data-role'));
    expect(roles).toEqual(['user', 'assistant']);
    expect(find('[data-chat-messages] li[data-role="assistant"]').textContent).toContain('Hi there.');
    expect(root.querySelector('[data-chat-pending]')).toBeNull();
    expect(button('Send').disabled).toBe(false);
  });

  it('sends a message with its tools, shows the activity, the answer and its usage', async () => {
    let finish: (value: ReturnType<typeof reply>) => void = () => undefined;
    native.answers.set('generate_text', () => new Promise<ReturnType<typeof reply>>((resolve) => { finish = resolve; }));
    native.answers.set('cancel_generation', () => null);
    await show(<ChatPanel />);
    await settle();
    expect(Array.from(root.querySelectorAll('#chat-model option')).map((o) => o.textContent)).toEqual(['Default', 'grok-4']);

    await click(find('#chat-tool-fetch_page') as HTMLElement);
    await type('#chat-prompt', 'read https://a.test/');
    await click(button('Send'));
    expect(native.sent('generate_text')).toEqual([
      { request: { prompt: 'read https://a.test/', provider: 'xai', model: 'grok-4', history: [], tools: ['fetch_page'], images: [] } },
    ]);

    native.emit('chat-tool-call', { toolCallId: 'c1', name: 'fetch_page', arguments: '{}', status: 'executing', serverSide: false });
    native.emit('chat-fetch-injection-warning', { url: 'https://a.test/' });
    native.emit('chat-media-generated', { base64Data: 'iVBORw0KGgo=', format: 'png', prompt: 'cat' });
    await settle();
    expect(find('[data-chat-activity]').textContent).toContain('fetch_page — running');
    expect(find('[data-chat-injection]').textContent).toContain('https://a.test/');
    expect(find('[data-chat-media] img').getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgo=');
    expect(button('Stop').disabled).toBe(false);
    await click(button('Stop'));
    expect(native.sent('cancel_generation')).toHaveLength(1);

    native.emit('chat-tool-result', { toolCallId: 'c1', name: 'fetch_page', arguments: '{}', result: 'ok', status: 'done', serverSide: false });
    finish(reply('It says hello.', 'resp_1'));
    await settle();
    const answer = find('[data-chat-messages] li[data-role="assistant"]');
    expect(answer.textContent).toContain('It says hello.');
    expect(answer.querySelector('[data-chat-tool-log]')!.textContent).toContain('fetch_page: done');
    expect(answer.querySelector('[data-chat-citations]')!.textContent).toContain('https://a.test/');
    expect(answer.querySelector('[data-chat-usage]')!.textContent).toContain('↑1,200 ↓350 tokens');

    native.answers.set('generate_text', () => reply('Again.', 'resp_2'));
    await type('#chat-prompt', 'more');
    await click(button('Send'));
    const second = native.sent('generate_text')[1] as unknown as { request: Record<string, unknown> };
    expect(second.request.history).toEqual([
      { role: 'user', content: 'read https://a.test/' },
      { role: 'assistant', content: 'It says hello.' },
    ]);
    expect(second.request.previousResponseId).toBe('resp_1');

    native.emit('menu-action', 'new-chat');
    await settle();
    expect(root.querySelectorAll('[data-chat-messages] li')).toHaveLength(0);
  });

  it('keeps generated media, links named citations and fills the message box with prompt ideas', async () => {
    native.answers.set('save_chat_media', () => '0b9f1c4e-8d2a-4c1e-9a7b-3f2e1d0c9b8a');
    native.answers.set('load_chat_media', () => 'AAAA');
    native.answers.set('generate_prompt_idea', (args) =>
      (args as { promptText?: string }).promptText ? 'A fat ginger cat asleep in warm light' : 'A lighthouse on the moon');
    native.answers.set('generate_text', () => ({ ...reply('Done.', null), citations: ['[Source](https://s.test/)'] }));
    await show(<ChatPanel />);

    await click(button('Prompt idea'));
    await settle();
    expect(native.sent('generate_prompt_idea')).toEqual([{ mediaType: 'image' }]);
    expect((find('#chat-prompt') as HTMLTextAreaElement).value).toBe('A lighthouse on the moon');
    await type('#chat-prompt', 'a cat');
    await click(button('Improve prompt'));
    await settle();
    expect(native.sent('generate_prompt_idea')[1]).toEqual({ mediaType: 'image', promptText: 'a cat' });
    expect((find('#chat-prompt') as HTMLTextAreaElement).value).toBe('A fat ginger cat asleep in warm light');

    await type('#chat-image-aspect', '16:9');
    await click(button('Send'));
    await settle();
    const sent = native.sent('generate_text')[0] as unknown as { request: Record<string, unknown> };
    expect(sent.request.imageSettings).toEqual({ aspectRatio: '16:9' });
    const link = find('[data-chat-citations] a');
    expect(link.textContent).toBe('Source');
    expect(link.getAttribute('href')).toBe('https://s.test/');

    native.emit('chat-media-generated', { mediaType: 'video', base64Data: 'AAAA', format: 'mp4', prompt: 'waves', revisedPrompt: null, model: 'v-1' });
    await settle();
    expect(native.sent('save_chat_media')).toEqual([{ base64Data: 'AAAA', format: 'mp4' }]);
    expect(find('[data-chat-media-item] video').getAttribute('src')).toBe('data:video/mp4;base64,AAAA');
    expect(find('[data-chat-media-item] figcaption').textContent).toBe('waves · v-1 · saved');
  });

  it('lists each provider\'s text models, its default first, and sends the default by name', async () => {
    native.answers.set('generate_text', () => reply('ok', null));
    await show(<ChatPanel />);
    await settle();
    const cases: { provider: string; options: string[]; pick: string; sent: string | undefined }[] = [
      { provider: 'gemini', options: ['Default', 'gemini-2.5-flash', 'gemini-2.5-pro'], pick: '', sent: 'gemini-2.5-flash' },
      { provider: 'gemini', options: ['Default', 'gemini-2.5-flash', 'gemini-2.5-pro'], pick: 'gemini-2.5-pro', sent: 'gemini-2.5-pro' },
      { provider: 'claude', options: ['Default', 'claude-opus-4-6'], pick: '', sent: 'claude-opus-4-6' },
      { provider: 'openai', options: ['Default', 'gpt-4o'], pick: '', sent: 'gpt-4o' },
      { provider: 'vertex', options: ['Default'], pick: '', sent: undefined },
    ];
    for (const [index, c] of cases.entries()) {
      await type('#chat-provider', c.provider);
      expect(Array.from(root.querySelectorAll('#chat-model option')).map((o) => o.textContent)).toEqual(c.options);
      await type('#chat-model', c.pick);
      await type('#chat-prompt', 'hi');
      await click(button('Send'));
      const sent = native.sent('generate_text')[index] as unknown as { request: Record<string, unknown> };
      expect(sent.request.model).toBe(c.sent);
    }
  });

  it('shows the error of a failed message', async () => {
    native.answers.set('generate_text', () => {
      throw 'Unknown text provider: x';
    });
    await show(<ChatPanel />);
    await type('#chat-prompt', 'hi');
    await click(button('Send'));
    expect(root.textContent).toContain('Unknown text provider: x');
  });

  it('names the key the chosen provider needs in a keyless chat\'s refusal, once', async () => {
    native.answers.set('generate_text', () => {
      throw 'ANTHROPIC_API_KEY not configured';
    });
    await show(<ChatPanel />);
    // DeepSeek's road names Anthropic's key: one line names DeepSeek's, none contradicts it.
    for (const [provider, line, hint] of [
      ['deepseek', 'No answer: No DeepSeek key is set: add one in Settings → API keys.', null],
      ['claude', 'No answer: ANTHROPIC_API_KEY not configured', 'Add an Anthropic key in Settings → API keys.'],
    ]) {
      await type('#chat-provider', provider!);
      await type('#chat-prompt', 'hi');
      await click(button('Send'));
      const turn = [...root.querySelectorAll('[data-chat-turn="failed"]')].at(-1)!;
      expect(turn.querySelector('[data-chat-unanswered]')?.textContent).toBe(line);
      expect(turn.querySelector('[data-error-hint]')?.textContent ?? null).toBe(hint);
    }
  });

  it('renders a reply as Markdown, its links opened in the desktop browser, its HTML as text', async () => {
    native.answers.set('generate_text', () =>
      reply(
        [
          'Use **bold** and `npm ci`, keep snake_case_names.',
          '',
          '- first',
          '- [the docs](https://docs.test/a) <img src=x onerror=alert(1)>',
          '',
          '3. third',
          '',
          '```',
          '<script>alert(2)</script>',
          '```',
          '[bad](javascript:alert(3)) <b>not bold</b>',
          '',
          '| Tool | Use |',
          '|---|---|',
          '| `npm ci` | <b>install</b> |',
        ].join('\n'),
        null,
      ),
    );
    native.answers.set('plugin:opener|open_url' as never, (() => null) as never);
    await show(<ChatPanel />);
    await type('#chat-prompt', 'how?');
    await click(button('Send'));
    const answer = find('[data-chat-messages] li[data-role="assistant"] .markdown');
    expect(answer.querySelector('img, script, b')).toBeNull();
    expect(answer.querySelector('strong')!.textContent).toBe('bold');
    expect(answer.querySelector('p code')!.textContent).toBe('npm ci');
    expect(answer.querySelector('em')).toBeNull();
    expect([...answer.querySelectorAll('ul li')].map((li) => li.textContent)).toEqual([
      'first',
      'the docs <img src=x onerror=alert(1)>',
    ]);
    expect(answer.querySelector('ol')!.getAttribute('start')).toBe('3');
    expect(answer.querySelector('pre')!.textContent).toBe('<script>alert(2)</script>');
    expect(answer.textContent).toContain('<b>not bold</b>');
    // A table is a table, its cells' HTML text too.
    expect([...answer.querySelectorAll('table th')].map((th) => th.textContent)).toEqual(['Tool', 'Use']);
    expect([...answer.querySelectorAll('table td')].map((td) => td.textContent)).toEqual(['npm ci', '<b>install</b>']);
    const links = [...answer.querySelectorAll('a')].map((a) => a.getAttribute('href'));
    expect(links).toEqual(['https://docs.test/a']);
    await click(answer.querySelector<HTMLAnchorElement>('a')!);
    expect(native.calls.filter((call) => call.cmd === 'plugin:opener|open_url').map((call) => call.args)).toEqual([
      { url: 'https://docs.test/a' },
    ]);
    // What the user typed stays as typed.
    await type('#chat-prompt', '**not markdown**');
    await click(button('Send'));
    const own = [...root.querySelectorAll('[data-chat-messages] li[data-role="user"] .chat-own-text')].map((p) => p.textContent);
    expect(own).toEqual(['how?', '**not markdown**']);
  });

  it('marks a failed turn and a stopped one, and sends neither again as history', async () => {
    native.answers.set('generate_text', () => Promise.reject('xAI API error 500: upstream down'));
    await show(<ChatPanel />);
    await type('#chat-prompt', 'first');
    await click(button('Send'));
    const failed = find('[data-chat-messages] li[data-role="user"]');
    expect(failed.getAttribute('data-chat-turn')).toBe('failed');
    expect(failed.querySelector('[data-chat-unanswered]')!.textContent).toBe('No answer: xAI API error 500: upstream down');
    expect(button('Send').disabled).toBe(false);

    let fail: (reason: unknown) => void = () => undefined;
    native.answers.set('generate_text', () => new Promise((_, reject) => { fail = reject; }));
    native.answers.set('cancel_generation', () => null);
    await type('#chat-prompt', 'second');
    await click(button('Send'));
    await click(button('Stop'));
    fail('Generation cancelled');
    await settle();
    const turns = [...root.querySelectorAll('[data-chat-messages] > li')].map((li) => [li.getAttribute('data-role'), li.getAttribute('data-chat-turn')]);
    expect(turns).toEqual([['user', 'failed'], ['user', 'stopped']]);
    expect(root.querySelectorAll('[data-chat-unanswered]')[1].textContent).toBe('Stopped: no answer.');

    native.answers.set('generate_text', () => reply('At last.', null));
    await type('#chat-prompt', 'third');
    await click(button('Send'));
    const third = native.sent('generate_text')[2] as unknown as { request: { history: unknown[] } };
    expect(third.request.history).toEqual([]);
  });

  it('reads stored media back by id when the page is shown again, and says when that fails', async () => {
    native.answers.set('save_chat_media', ({ format }) => (format === 'png' ? 'id-png' : 'id-mp4'));
    native.answers.set('load_chat_media', ({ mediaId }) => (mediaId === 'id-png' ? 'iVBORw0KGgo=' : Promise.reject('Failed to read chat media id-mp4: No such file or directory')));
    await show(<ChatPanel />);
    native.emit('chat-media-generated', { mediaType: 'image', base64Data: 'iVBORw0KGgo=', format: 'png', prompt: 'cat' });
    native.emit('chat-media-generated', { mediaType: 'video', base64Data: 'AAAA', prompt: 'waves' });
    await settle();
    expect(chatSession.get().media.map((item) => [item.savedId, item.savedFormat, item.event.base64Data])).toEqual([
      ['id-png', 'png', undefined],
      ['id-mp4', 'bin', undefined],
    ]);

    unmount();
    mount(native, { keepStores: true });
    await show(<ChatPanel />);
    await settle();
    expect(native.sent('load_chat_media').slice(-2)).toEqual([
      { mediaId: 'id-png', format: 'png' },
      { mediaId: 'id-mp4', format: 'bin' },
    ]);
    const items = root.querySelectorAll('[data-chat-media-item]');
    expect(items[0].querySelector('img')!.getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgo=');
    expect(items[1].querySelector('video')).toBeNull();
    expect(items[1].querySelector('figcaption')!.textContent).toBe('waves · saved · not loaded: Failed to read chat media id-mp4: No such file or directory');
  });
});

describe('web page source', () => {
  it('downloads a page through the native side and shows where it led, its status and its HTML', async () => {
    native.answers.set('download_webpage', () => ({ url: 'https://b.test/final', status: 404, html: '<p>gone</p>' }));
    await show(<PageSource />);
    expect(button('Download page').disabled).toBe(true);
    await type('#page-source-url', '  https://b.test/start ');
    await click(button('Download page'));
    expect(native.sent('download_webpage')).toEqual([{ url: 'https://b.test/start' }]);
    expect(find('[data-page-source] [data-field="url"]').textContent).toBe('https://b.test/final');
    expect(find('[data-page-source] [data-field="status"]').textContent).toBe('404');
    expect((find('#page-source-html') as HTMLTextAreaElement).value).toBe('<p>gone</p>');

    native.answers.set('download_webpage', () => Promise.reject('Request failed: Could not resolve host: nowhere'));
    await type('#page-source-url', 'nowhere');
    await click(button('Download page'));
    expect(find('[role="alert"]').textContent).toContain('Request failed: Could not resolve host');
    expect(root.querySelector('[data-page-source]')).toBeNull();
  });
});
