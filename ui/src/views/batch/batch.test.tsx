// @vitest-environment happy-dom
// The Batch page against a stand-in for the native batch commands: what a submission sends and
// keeps, the list with its counts, status, the confirmed cancel, fetching into the project folder
// and the export to a folder picked in the dialog.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { BatchListRow, BatchResultsPage } from '../../generated/commands';
import { resetBatchStore, submittedBatches } from '../../stores/batch_jobs';
import { NativeStandIn, button, click, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import { promptsFromText } from './commands';
import { BatchView } from './page';

const INFO = { path: '/batch', title: 'Batch', section: 'Manage' as const, holds: 'Batch jobs', page: BatchView };

class FakeBatches extends NativeStandIn {
  folder: string | null = '/home/ada/exports';
  override invoke = async (cmd: string, args: Record<string, unknown> = {}) => {
    this.calls.push({ cmd, args: structuredClone(args) });
    if (cmd.startsWith('plugin:dialog|')) return this.folder;
    const answer = this.answers.get(cmd);
    return answer ? answer(args) : Promise.reject(`unknown command ${cmd}`);
  };
}

const job = (id: string, pending: number, success: number): BatchListRow => ({
  id, name: 'nightly', numRequests: pending + success, numPending: pending, numSuccess: success, numError: 0,
  numCancelled: 0, createdAt: '2026-12-19T10:00:00Z', expiresAt: null, provider: 'anthropic',
});
const page: BatchResultsPage = {
  succeeded: [{ batchRequestId: 'req-1', response: 'Paris', error: null, status: 'succeeded' }],
  failed: [{ batchRequestId: 'req-2', response: null, error: 'overloaded', status: 'failed' }],
  paginationToken: null,
};

let native: FakeBatches;

beforeEach(() => {
  native = new FakeBatches();
  mount(native);
  resetBatchStore();
  native.answers
    .set('batch_submit', () => 'msgbatch_1')
    .set('batch_list', () => [job('msgbatch_0', 1, 2)])
    .set('batch_get_status', () => job('msgbatch_1', 0, 2))
    .set('batch_cancel', () => null)
    .set('batch_get_results', () => page)
    .set('batch_export_results', (args) => `4 files written to ${args.dir}`);
});

afterEach(unmount);

const rowOf = (id: string) => find(`[data-submitted-batch="${id}"]`);

describe('batch', () => {
  it('submits typed prompts and keeps the id to follow it', async () => {
    await show(<BatchView info={INFO} />);
    await type('#batch-provider', 'anthropic');
    await type('#batch-model', 'claude-x');
    await type('#batch-name', 'nightly');
    await type('#batch-system', 'Be brief.');
    await type('#batch-prompts', 'Capital of France?\n\n  Capital of Peru?  \n');
    await click(button('Submit batch'));
    expect(native.sent('batch_submit')).toEqual([{
      provider: 'anthropic', name: 'nightly', model: 'claude-x', systemPrompt: 'Be brief.',
      prompts: [
        { prompt: 'Capital of France?', systemPrompt: null, customId: null, size: null, quality: null, style: null,
          background: null, n: null },
        { prompt: 'Capital of Peru?', systemPrompt: null, customId: null, size: null, quality: null, style: null,
          background: null, n: null },
      ],
    }]);
    expect(find('[data-batch-note]').textContent).toBe('Submitted 2 prompts as msgbatch_1.');
    expect(submittedBatches().map((b) => [b.id, b.provider, b.name])).toEqual([['msgbatch_1', 'anthropic', 'nightly']]);
    expect(rowOf('msgbatch_1').textContent).toContain('not asked yet');
  });

  it('refuses an empty submission without calling the native side', async () => {
    await show(<BatchView info={INFO} />);
    await type('#batch-model', 'm');
    await click(button('Submit batch'));
    expect(root.querySelector('[role="alert"]')?.textContent).toContain('Type at least one prompt');
    expect(native.sent('batch_submit')).toEqual([]);
  });

  it('lists a provider’s jobs with their counts', async () => {
    await show(<BatchView info={INFO} />);
    await type('#batch-list-provider', 'trellion');
    await click(button('List jobs'));
    expect(native.sent('batch_list')).toEqual([{ provider: 'trellion' }]);
    expect(find('[data-batch-job="msgbatch_0"]').textContent).toBe('msgbatch_0nightly312002026-12-19T10:00:00Z');
  });

  it('asks the status, cancels only once confirmed, fetches into the project and exports', async () => {
    await show(<BatchView info={INFO} />);
    await type('#batch-provider', 'anthropic');
    await type('#batch-model', 'claude-x');
    await type('#batch-name', 'nightly');
    await type('#batch-prompts', 'one');
    await click(button('Submit batch'));

    await click(button('Status', rowOf('msgbatch_1')));
    expect(native.sent('batch_get_status')).toEqual([{ provider: 'anthropic', batchId: 'msgbatch_1' }]);
    expect(find('[data-submitted-batch="msgbatch_1"] [data-batch-counts]').textContent).toContain(
      '2 requests · 0 pending · 2 succeeded · 0 failed · 0 cancelled');

    await click(button('Cancel', rowOf('msgbatch_1')));
    expect(native.sent('batch_cancel')).toEqual([]);
    await click(button('Keep it', rowOf('msgbatch_1')));
    await click(button('Cancel', rowOf('msgbatch_1')));
    await click(button('Yes, cancel', rowOf('msgbatch_1')));
    expect(native.sent('batch_cancel')).toEqual([{ provider: 'anthropic', batchId: 'msgbatch_1' }]);

    await click(button('Fetch results', rowOf('msgbatch_1')));
    await type('#batch-project', '/home/ada/project');
    await click(button('Fetch results', rowOf('msgbatch_1')));
    expect(native.sent('batch_get_results')).toEqual([
      { provider: 'anthropic', batchId: 'msgbatch_1', sandboxPath: null },
      { provider: 'anthropic', batchId: 'msgbatch_1', sandboxPath: '/home/ada/project' },
    ]);
    expect(find('[data-batch-result-counts]').textContent).toBe('1 succeeded · 1 failed');
    expect(find('[data-batch-result="req-2"]').textContent).toBe('req-2failedoverloaded');

    await click(button('Choose…'));
    expect(native.calls.find((c) => c.cmd === 'plugin:dialog|open')?.args).toEqual({
      directory: true, title: 'Folder to export the results to' });
    await type('#batch-export-mode', 'individual');
    await click(button('Export'));
    expect(native.sent('batch_export_results')).toEqual([
      { dir: '/home/ada/exports', batchName: 'nightly', results: page, mode: 'individual' }]);
    expect(find('[data-batch-export-note]').textContent).toBe('4 files written to /home/ada/exports');
  });

  it('reads prompt files as lines or JSON lines', () => {
    expect(promptsFromText('{"prompt":"a","customId":"x"}\r\nplain\n{"not":"a prompt"}\n{broken').map(
      (p) => [p.prompt, p.customId])).toEqual([['a', 'x'], ['plain', null], ['{"not":"a prompt"}', null], ['{broken', null]]);
  });

  it('opens an empty xAI batch, adds requests in rounds and follows it', async () => {
    native.answers
      .set('batch_create', () => 'batch_x1')
      .set('batch_add_requests', (args) => args.requests.length);
    await show(<BatchView info={INFO} />);
    await type('#xai-batch-name', ' evening ');
    await type('#xai-batch-model', 'grok-x');
    await click(button('Open an empty batch'));
    expect(native.sent('batch_create')).toEqual([{ name: 'evening' }]);
    expect(find('[data-xai-batch]').textContent).toBe('Batch batch_x1: 0 requests added.');
    expect(submittedBatches().map((b) => [b.id, b.provider])).toContainEqual(['batch_x1', 'xai']);
    await type('#xai-batch-prompts', 'one\n\ntwo\n');
    await click(button('Add requests'));
    await type('#xai-batch-prompts', 'three');
    await click(button('Add requests'));
    const rounds = native.sent('batch_add_requests');
    expect(rounds.map((r) => r.batchId)).toEqual(['batch_x1', 'batch_x1']);
    expect(rounds[1].requests).toEqual([{
      batchRequestId: 'request-3',
      batchRequest: { chat_get_completion: { messages: [{ role: 'user', content: 'three' }], model: 'grok-x' } },
    }]);
    expect(find('[data-xai-batch]').textContent).toBe('Batch batch_x1: 3 requests added.');
  });
});
