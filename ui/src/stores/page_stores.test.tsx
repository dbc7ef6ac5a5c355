// @vitest-environment happy-dom
// Each page's work outlives a visit to another page: typed forms, results and the open
// repository are there again when the user comes back, as long as the app runs.
import type { ComponentChild } from 'preact';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { RouteInfo } from '../routes';
import { NativeStandIn, button, click, find, keyStatus, mount, show, type, unmount } from '../test_support/page_harness';
import { BenchmarksView } from '../views/benchmarks/page';
import { PagePanel } from '../views/browser/page_panel';
import { BrowserPanel } from '../views/browser/panel';
import { GitView } from '../views/git/page';
import { ResearchView } from '../views/research/page';
import { SearchView } from '../views/search/page';
import { TradingView } from '../views/trading/page';
import { ArenasPanel } from '../views/workspace/arenas';
import { TaskBoardPanel } from '../views/workspace/task_board';
import { TaskQueuePanel } from '../views/workspace/task_queue';

let native: NativeStandIn;
const info = { path: '/x', title: 'Page', section: 'Workspace', holds: '', page: () => null } as unknown as RouteInfo;

beforeEach(() => {
  native = new NativeStandIn();
  // The broker's part of the Trading page shows only with its keys held.
  native.answers.set('get_api_key_status', () => keyStatus({ alpaca: true, alpaca_secret: true }));
  mount(native);
});
afterEach(unmount);

async function comeBack(view: ComponentChild) {
  unmount();
  mount(native, { keepStores: true });
  await show(view);
}

describe('page stores', () => {
  it.each<{ page: string; view: () => ComponentChild; field: string; value: string }>([
    { page: 'Research', view: () => <ResearchView info={info} />, field: '#research-prompt', value: 'Why is the sky blue?' },
    { page: 'Research', view: () => <ResearchView info={info} />, field: '#research-folder', value: '/home/u/notes' },
    { page: 'Search', view: () => <SearchView info={info} />, field: '#web-query', value: 'rust async' },
    { page: 'Search', view: () => <SearchView info={info} />, field: '#search-domains', value: 'docs.rs' },
    { page: 'Browser', view: () => <BrowserPanel />, field: '#cu-task', value: 'Find the price' },
    { page: 'Browser', view: () => <PagePanel />, field: '#page-url', value: 'https://example.test/' },
    { page: 'Workspace', view: () => <TaskBoardPanel />, field: '#board-sandbox', value: '/home/u/proj' },
    { page: 'Workspace', view: () => <TaskQueuePanel />, field: '#tq-project', value: '/home/u/queue-proj' },
    { page: 'Workspace', view: () => <TaskQueuePanel />, field: '#tq-parallel', value: '3' },
    { page: 'Workspace', view: () => <TaskQueuePanel />, field: '#tq-folder', value: '/home/u/queue-files' },
    { page: 'Workspace', view: () => <TaskQueuePanel />, field: '#tq-program', value: 'my-agent' },
    { page: 'Workspace', view: () => <TaskQueuePanel />, field: '#tq-model', value: 'opus' },
    { page: 'Benchmarks', view: () => <BenchmarksView info={info} />, field: '#bench-iterations', value: '7' },
    { page: 'Benchmarks', view: () => <BenchmarksView info={info} />, field: '#bench-task-name', value: 'Sort a list' },
    { page: 'Benchmarks', view: () => <BenchmarksView info={info} />, field: '#bench-rating-notes', value: 'steady' },
    { page: 'Trading', view: () => <TradingView info={info} />, field: '#ticket-symbol', value: 'AAPL' },
    { page: 'Trading', view: () => <TradingView info={info} />, field: '#quote-symbol', value: 'MSFT' },
    { page: 'Trading', view: () => <TradingView info={info} />, field: '#history-ticker', value: 'ETH' },
  ])('$page keeps $field', async ({ view, field, value }) => {
    await show(view());
    await type(field, value);
    await comeBack(view());
    expect(find<HTMLInputElement>(field).value).toBe(value);
  });

  it('Workspace keeps the task queue\'s ticked boxes and the prompt being written', async () => {
    native.answers.set('tq_list_tasks', () => []);
    await show(<TaskQueuePanel />);
    await click(find('#tq-worktree'));
    await type('#tq-prompt', 'Fix the flaky test');
    await type('#tq-priority', '2');
    await comeBack(<TaskQueuePanel />);
    expect(find<HTMLInputElement>('#tq-worktree').checked).toBe(true);
    expect(find<HTMLTextAreaElement>('#tq-prompt').value).toBe('Fix the flaky test');
    expect(find<HTMLInputElement>('#tq-priority').value).toBe('2');
  });

  it('Workspace keeps the open new-arena form and what was typed in it', async () => {
    native.answers.set('wt_list_arenas', () => []);
    native.answers.set('wt_get_models', () => []);
    native.answers.set('wt_get_confinement', () => true);
    await show(<ArenasPanel />);
    await click(button('New arena'));
    await type('#arena-title', 'Sort race');
    await type('#arena-repo', '/home/u/race');
    await comeBack(<ArenasPanel />);
    expect(find<HTMLInputElement>('#arena-title').value).toBe('Sort race');
    expect(find<HTMLInputElement>('#arena-repo').value).toBe('/home/u/race');
  });

  it('Git keeps the open repository and its tab', async () => {
    native.answers.set('git_is_repo', () => true);
    await show(<GitView info={info} />);
    await type('#git-repo', '/home/u/repo');
    await click(button('Open'));
    await click(button('History'));
    await comeBack(<GitView info={info} />);
    expect(find('[data-git-repo]').getAttribute('data-git-repo')).toBe('/home/u/repo');
    expect(button('History').getAttribute('aria-selected')).toBe('true');
  });

  it('Search keeps the answer shown', async () => {
    native.answers.set('brave_search', () => ({ answer: 'Forty-two.', results: [], error: null }) as never);
    await show(<SearchView info={info} />);
    await type('#web-query', 'meaning');
    await click(button('Search', find('[data-panel="web-search"]')));
    expect(find('[data-panel="web-search"]').textContent).toContain('Forty-two.');
    await comeBack(<SearchView info={info} />);
    expect(find('[data-panel="web-search"]').textContent).toContain('Forty-two.');
  });
});
