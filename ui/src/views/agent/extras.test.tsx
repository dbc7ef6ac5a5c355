// @vitest-environment happy-dom
// The run's extras on the agent panel: sub-agent cards with their steps and reports, hook
// verdicts, computer-use progress, the sandbox browser's screenshot, and the tool self-test.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import { EMPTY_EXTRAS, addToExtras } from './extras';
import { AgentPanel } from './panel';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  native.answers.set('list_profiles', () => [] as never);
  native.answers.set('get_tool_registry', () => ({ tools: [], presets: [], categories: [] }) as never);
  mount(native);
});

afterEach(unmount);

describe('agent run extras', () => {
  it('shows sub-agents, hooks, computer use and the browser as the run reports them', async () => {
    native.answers.set('agent_run', () => new Promise(() => undefined) as never);
    await show(<AgentPanel />);
    await type('#agent-folder', '/p');
    await type('#agent-message', 'go');
    await click(button('Run'));
    native.emit('agent-sub-agent-start', { subAgentId: 1, mission: 'check a', contextFiles: ['a.txt'], profile: 'verifier' });
    native.emit('agent-sub-agent-tool', { subAgentId: 1, iteration: 0, tool: 'read_file', args: '{"path":"a.txt"}' });
    native.emit('agent-sub-agent-tool-result', { subAgentId: 1, iteration: 0, tool: 'read_file', result: 'alpha' });
    native.emit('agent-sub-agent-complete', { subAgentId: 1, reportPreview: 'All good.', profile: 'verifier', reportPath: '/p/.kestrune/reports/r.md' });
    native.emit('agent-sub-agent-start', { subAgentId: 2, mission: 'm2', contextFiles: [], profile: 'code' });
    native.emit('agent-sub-agent-failed', { subAgentId: 2, errorMessage: '## Sub-Agent #2 — FAILED', profile: 'code' });
    native.emit('agent-hook-result', { hookName: 'gate', trigger: 'stop', actionType: 'workflow', success: true, output: 'Continuing: phase 2' });
    native.emit('cu-status', { sessionId: 'cu-1', status: 'running', iteration: 0, maxIterations: 20, message: 'Opening https://a.test...' });
    native.emit('agent-browser-screenshot', { toolCallId: 'b1', base64Data: 'iVBOR', url: 'https://a.test', title: 'A' });
    await settle();
    const first = find('[data-sub-agent="1"]');
    expect(first.dataset.state).toBe('complete');
    expect(first.textContent).toContain('read_file {"path":"a.txt"}');
    expect(find('[data-sub-agent="1"] [data-sub-agent-report]').textContent).toBe('All good.');
    expect(find('[data-sub-agent-path]').textContent).toContain('/p/.kestrune/reports/r.md');
    expect(find('[data-sub-agent="2"]').dataset.state).toBe('failed');
    expect(find('[data-agent-hook-results]').textContent).toContain('gate');
    expect(find('[data-agent-hook-results]').textContent).toContain('Continuing: phase 2');
    expect(find('[data-agent-computer-use]').textContent).toContain('step 0 of 20');
    expect(find<HTMLImageElement>('[data-agent-browser] img').src).toBe('data:image/png;base64,iVBOR');
    native.emit('agent-browser-state', { url: '', title: '', active: false });
    await settle();
    expect(find('[data-agent-browser]').textContent).toContain('closed');
    expect(root.querySelector('[data-agent-browser] img')).toBeNull();
  });

  it('shows the files hosted skills made, once each, and saves one to the gallery', async () => {
    native.answers.set('agent_run', () => new Promise(() => undefined) as never);
    let answer: () => Promise<never> = () => Promise.reject('Anthropic API key not configured');
    native.answers.set('anthropic_file_download_to_gallery', () => answer());
    await show(<AgentPanel />);
    await type('#agent-folder', '/p');
    await type('#agent-message', 'make a deck');
    await click(button('Run'));
    native.emit('agent-skill-file', { file_id: 'file_011' });
    native.emit('agent-skill-file', { file_id: 'file_011' });
    native.emit('agent-skill-file', { file_id: 'file_012' });
    native.emit('agent-skill-file', {});
    await settle();
    const rows = [...root.querySelectorAll<HTMLElement>('[data-skill-file]')].map((row) => row.dataset.skillFile);
    expect(rows).toEqual(['file_011', 'file_012']);

    await click(button('Save to gallery', find('[data-skill-file="file_011"]')));
    expect(find('[data-skill-file="file_011"] [role=alert]').textContent).toBe('Anthropic API key not configured');
    answer = () => Promise.resolve({ galleryId: 'g1', filePath: '/g/media/x.bin' } as never);
    await click(button('Save to gallery', find('[data-skill-file="file_011"]')));
    expect(native.sent('anthropic_file_download_to_gallery').at(-1)).toEqual({ fileId: 'file_011', filename: 'file_011' });
    expect(find('[data-skill-file="file_011"] [role=status]').textContent).toBe('Saved to the gallery.');
    expect(button('Save to gallery', find('[data-skill-file="file_012"]')).disabled).toBe(false);
  });

  it('drops steps of a sub-agent it never saw start', () => {
    const extras = addToExtras(EMPTY_EXTRAS, 'agent-sub-agent-tool', { subAgentId: 9, iteration: 0, tool: 'x', args: '' });
    expect(extras.subAgents).toEqual([]);
  });

  it('tests the tools on the chosen folder', async () => {
    native.answers.set('test_agent_tools', () => [
      { name: 'list_directory', success: true, message: 'Listed 3 entries in project root', durationMs: 2 },
      { name: 'execute_code', success: false, message: 'Exit code None: ', durationMs: 9 },
    ] as never);
    await show(<AgentPanel />);
    await click(button('Test tools'));
    expect(root.textContent).toContain('Choose a project folder first.');
    await type('#agent-folder', '/p');
    await click(button('Test tools'));
    expect(native.sent('test_agent_tools')[0]).toEqual({ sandboxPath: '/p' });
    expect(find('[data-tool-test="list_directory"]').dataset.passed).toBe('true');
    expect(find('[data-tool-test="execute_code"]').textContent).toContain('Exit code None');
  });
});
