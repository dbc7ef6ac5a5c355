// @vitest-environment happy-dom
// The lines beside known error texts: the native text stays as it is, the line says what to do.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, mount, root, show, unmount } from '../test_support/page_harness';
import { errorHint, shownError } from './error_hints';
import { ErrorText } from './error_text';

describe('error hints', () => {
  it('say which key to add, the same way for every provider refusing one', () => {
    const cases: [string, string | null][] = [
      ['XAI_API_KEY not set — use Trellion mode or provide a direct xAI key',
        'Add an xAI key in Settings → API keys, or sign in to Trellion AI in Settings → Trellion AI.'],
      ['XAI_MANAGEMENT_KEY (or XAI_API_KEY) not available', 'Add an xAI key in Settings → API keys.'],
      ['Anthropic API key not configured', 'Add an Anthropic key in Settings → API keys.'],
      ['Gemini API key not configured', 'Add a Google Gemini key in Settings → API keys.'],
      ['Trellion AI key not set — configure managed subscription first', 'Add a Trellion AI key in Settings → Trellion AI.'],
      ['Anthropic API error 401 Unauthorized: {"type":"error"}', 'Anthropic did not accept the key: check it in Settings → API keys.'],
      ['xAI API error (403 Forbidden): no', 'xAI did not accept the key: check it in Settings → API keys.'],
      ['OpenAI API error 401 Unauthorized: Incorrect API key provided', 'OpenAI did not accept the key: check it in Settings → API keys.'],
      ['Invalid API credentials — check your Alpaca key and secret', 'Alpaca did not accept the key: check it in Settings → API keys.'],
      // A text that already says where to go, or one about something else, gets no line.
      ['Cloudflare API token not configured. Add it in Settings.', null],
      ['Anthropic API error 500 Internal Server Error: busy', null],
      ['queue not created', null],
    ];
    for (const [text, hint] of cases) expect(errorHint(text), text).toBe(hint);
  });

  it('name the key of the road the call took', () => {
    const cases: [string, string | undefined, string | null][] = [
      ['ANTHROPIC_API_KEY not configured', 'Anthropic', 'Add an Anthropic key in Settings → API keys.'],
      ['ANTHROPIC_API_KEY not configured', undefined, 'Add an Anthropic key in Settings → API keys.'],
      ['Trellion AI key not set — configure managed subscription first', 'xAI', 'Add a Trellion AI key in Settings → Trellion AI.'],
    ];
    for (const [text, provider, hint] of cases) expect(errorHint(text, { provider }), `${text} on ${provider}`).toBe(hint);
  });

  it('leave the program\'s exit and the broker\'s refusal without a line', () => {
    const cases: [string, { program?: string }][] = [
      ['claude exited exit status: 3: bad flag\n', { program: '/opt/bin/my-agent' }],
      ['Alpaca API error (422 Unprocessable Content): {"code":40310000,"message":"insufficient buying power"}', {}],
      ['Alpaca API error (404 Not Found): {"code":40410000,"message":"asset not found', {}],
    ];
    for (const [text, context] of cases) expect(errorHint(text, context), text).toBeNull();
  });
});

// One message per failure: where the native text would contradict the line beside it, or shows
// a bare code, the page says it once in its own words.
describe('shown errors', () => {
  it('say once what a code, a key, a section or a program named otherwise means', () => {
    const cases: [string, { program?: string; provider?: string }, string][] = [
      ['MCP error -32602: Invalid arguments for tool add: b is required', {},
        "The tool's arguments were not accepted: Invalid arguments for tool add: b is required"],
      ['MCP error -32601: Method not found', {}, 'The MCP server does not offer this: Method not found'],
      ['MCP error -32700: Parse error', {}, 'The MCP server could not read the request: Parse error'],
      ['MCP error -32600: Invalid Request', {}, 'The MCP server did not take the request: Invalid Request'],
      ['MCP error -32603: boom', {}, 'The MCP server failed while answering: boom'],
      ['MCP error -32000: database is locked', {}, 'The MCP server answered with an error: database is locked'],
      ['MCP error -1: Unknown MCP error', {}, 'The MCP server answered with an error: Unknown MCP error'],
      ['Error calling MCP tool: MCP error -32602: bad', {}, "Error calling MCP tool: The tool's arguments were not accepted: bad"],
      // DeepSeek's Anthropic-compatible road reports its missing key under Anthropic's name.
      ['ANTHROPIC_API_KEY not configured', { provider: 'DeepSeek' }, 'No DeepSeek key is set: add one in Settings → API keys.'],
      // The section the native texts call "Cloud Sync" is the page's "Cloud database".
      ['Not connected to SurrealDB Cloud. Go to Settings > Cloud Sync to connect.', {},
        'Not connected to SurrealDB Cloud. Connect in Settings → Cloud database.'],
      ['Not connected to SurrealDB Cloud. Configure the cloud connection in Settings > Cloud Sync.', {},
        'Not connected to SurrealDB Cloud. Connect in Settings → Cloud database.'],
      // The queue's texts say "claude" for whatever program the user set.
      ['spawn claude: No such file or directory', { program: 'my-agent' },
        "“my-agent” could not be started (No such file or directory): check the program's name and the project folder."],
      ['claude exited exit status: 3: bad flag', { program: '/opt/bin/my-agent' }, '“/opt/bin/my-agent” exited (exit status: 3): bad flag'],
      ['claude exited signal: 9 (SIGKILL): (no output)', { program: 'aider' }, '“aider” exited (signal: 9 (SIGKILL)): (no output)'],
      ['claude exited signal: 11 (SIGSEGV) (core dumped): x', {}, '“claude” exited (signal: 11 (SIGSEGV) (core dumped)): x'],
    ];
    for (const [text, context, shown] of cases) {
      expect(shownError(text, context), text).toEqual({ text: shown, hint: null });
      expect(errorHint(text, context), text).toBeNull();
    }
  });

  it('keep any other text as it is, with its line', () => {
    expect(shownError('ANTHROPIC_API_KEY not configured', { provider: 'Anthropic' })).toEqual({
      text: 'ANTHROPIC_API_KEY not configured',
      hint: 'Add an Anthropic key in Settings → API keys.',
    });
    expect(shownError('queue not created')).toEqual({ text: 'queue not created', hint: null });
  });
});

describe('the error line', () => {
  beforeEach(() => mount(new NativeStandIn()));
  afterEach(unmount);

  it('keeps the native text and adds the line beside it', async () => {
    await show(<ErrorText text="Anthropic API key not configured" />);
    expect(root.querySelector('.error')?.textContent).toBe('Anthropic API key not configured');
    expect(root.querySelector('[data-error-hint]')?.textContent).toBe('Add an Anthropic key in Settings → API keys.');
    await show(<ErrorText text="Something else broke" />);
    expect(root.querySelector('[data-error-hint]')).toBeNull();
  });

  it('says a restated failure in one line, the native text kept for a pointer resting on it', async () => {
    await show(<ErrorText text="MCP error -32602: b is required" />);
    const lines = root.querySelectorAll('p');
    expect(lines).toHaveLength(1);
    expect(lines[0].textContent).toBe("The tool's arguments were not accepted: b is required");
    expect(lines[0].title).toBe('MCP error -32602: b is required');
  });
});
