// @vitest-environment happy-dom
// The Arenas part of the Workspace page against a stand-in for the native arena commands: making
// an arena, following its agents from the events, comparing diffs, accepting a winner, cleaning up.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import type { RouteInfo } from '../../routes';
import { type ArenaLive, KEPT_LINES, foldEvent } from './arena_live';
import type { Arena } from './arenas';
import { WorkspaceView } from './page';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

const info = { path: '/workspace', title: 'Workspace', section: 'Dev Tools', holds: '', page: WorkspaceView } as RouteInfo;

function agent(id: string, label: string, extra: Partial<Arena['agents'][number]> = {}): Arena['agents'][number] {
  return {
    id, label, model: 'grok-4', prompt: 'Add tests', status: 'running', worktreePath: `/w/${id}`,
    branchName: `wt-1-${id}`, cost: 0, filesChanged: 0, iterations: 0, ...extra,
  } as Arena['agents'][number];
}

function arena(extra: Partial<Arena> = {}): Arena {
  return {
    id: 'a1', title: 'Race', mode: 'race', status: 'running', sourceRepo: '/repo', sourceBranch: 'main',
    agents: [agent('g1', 'Fast'), agent('g2', 'Slow')], totalCost: 0, maxDurationSecs: 300,
    createdAt: '2026-03-01T00:00:05Z', ...extra,
  } as Arena;
}

describe('arena events', () => {
  it('folds the events of one arena into agent columns', () => {
    let live: ArenaLive = { agents: {}, completed: false };
    live = foldEvent(live, 'a1', { type: 'agent_started', arenaId: 'a1', agentId: 'g1' });
    live = foldEvent(live, 'a1', {
      type: 'agent_activity', arenaId: 'a1', agentId: 'g1', activity: { id: 'x1', agentId: 'g1', timestamp: 1, type: 'tool_call', summary: 'listing .' },
    });
    live = foldEvent(live, 'a1', { type: 'agent_failed', arenaId: 'other', agentId: 'g1', error: 'x' });
    live = foldEvent(live, 'a1', {
      type: 'agent_verification', arenaId: 'a1', agentId: 'g1', attempt: 1, passed: false, testsPassed: 2,
      testsFailed: 1, output: '',
    });
    live = foldEvent(live, 'a1', { type: 'agent_review', arenaId: 'a1', review: {
      agentId: 'g1', score: 7, summary: '', strengths: [], improvements: [], reviewModel: 'grok-4', reviewCost: 0,
    } });
    expect(live.agents.g1.lines).toEqual(['→ listing .']);
    expect(live.agents.g1.status).toBe('running');
    expect(live.agents.g1.tests).toBe('Attempt 1: failed (2 passed, 1 failed)');
    const notRun = foldEvent(live, 'a1', {
      type: 'agent_verification', arenaId: 'a1', agentId: 'g1', attempt: 2, passed: false, testsPassed: 0,
      testsFailed: 0, output: '', notRun: 'cargo is not installed',
    });
    expect(notRun.agents.g1.tests).toBe('Attempt 2: not run: cargo is not installed');
    expect(live.agents.g1.score).toBe(7);
    for (let i = 0; i < KEPT_LINES + 5; i++) {
      live = foldEvent(live, 'a1', { type: 'agent_text', arenaId: 'a1', agentId: 'g1', text: `t${i}` });
    }
    expect(live.agents.g1.lines.length).toBe(KEPT_LINES);
    live = foldEvent(live, 'a1', { type: 'arena_completed', arenaId: 'a1', totalCost: 1 });
    expect(live.completed).toBe(true);
  });
});

describe('workspace arenas', () => {
  it('creates an arena, asking before a folder becomes a repository', async () => {
    native.answers.set('wt_list_arenas', () => []);
    native.answers.set('wt_get_models', () => [
      { id: 'grok-4-1-fast-reasoning', label: 'Grok 4.1 Fast' },
      { id: 'gpt-5.2', label: 'GPT-5.2' },
    ]);
    native.answers.set('git_is_repo', () => false);
    native.answers.set('wt_create_arena', () => arena());
    native.answers.set('wt_get_arena', () => arena());
    await show(<WorkspaceView info={info} />);
    expect(find('[data-arena-list]').textContent).toContain('No arena yet.');
    await click(button('New arena'));
    await type('#arena-title', 'Race');
    await type('#arena-repo', '/plain');
    await type('[aria-label="Prompt of agent 1"]', 'Add tests');
    await click(button('Add an agent'));
    await type('[aria-label="Model of agent 2"]', 'gpt-5.2');
    await type('#arena-review', 'gpt-5.2');
    await click(button('Create arena'));
    expect(native.sent('wt_create_arena')).toEqual([]);
    expect(find('[data-arena-init]').textContent).toContain('git init');
    await click(button('Initialise and create'));
    const [sent] = native.sent('wt_create_arena');
    expect(sent.request).toMatchObject({
      title: 'Race', mode: 'race', sourceRepo: '/plain', maxDurationSecs: 300, reviewModel: 'gpt-5.2',
      enableVerification: true,
      agents: [
        { label: 'Agent 1', model: 'grok-4-1-fast-reasoning', prompt: 'Add tests' },
        { label: 'Agent 2', model: 'gpt-5.2', prompt: 'Add tests' },
      ],
    });
    expect(root.querySelector('[data-arena-detail="a1"]')).not.toBeNull();
  });

  it('follows the agents live, then compares, accepts a winner and cleans up', async () => {
    let stored = arena();
    native.answers.set('wt_list_arenas', () => [stored]);
    native.answers.set('wt_get_arena', () => stored);
    native.answers.set('wt_get_diffs', () => [
      { agentId: 'g1', agentLabel: 'Fast', diffStat: '1 file', diffPatch: '+done', filesChanged: [
        { path: 'feature.txt', status: 'A', additions: 1, deletions: 0 }] },
    ]);
    native.answers.set('wt_accept_winner', () => 'Squash-merged wt-1-g1 into main');
    native.answers.set('wt_get_logs', () => [
      { id: 'e1', agentId: 'g1', timestamp: 1, type: 'tool_call' as const, tool: 'list_directory', summary: 'listing .' },
    ]);
    await show(<WorkspaceView info={info} />);
    await click(button('Race'));
    native.emit('worktree-event', { type: 'agent_started', arenaId: 'a1', agentId: 'g1' });
    native.emit('worktree-event', { type: 'agent_text', arenaId: 'a1', agentId: 'g1', text: 'Working on it' });
    native.emit('worktree-event', { type: 'agent_failed', arenaId: 'a1', agentId: 'g2', error: 'Agent timed out — exceeded maximum duration' });
    await settle();
    expect(find('[data-arena-agent="g1"] .arena-stream').textContent).toBe('Working on it');
    expect(find('[data-arena-agent="g2"]').textContent).toContain('failed');

    stored = arena({
      status: 'completed', totalCost: 0.5,
      agents: [
        agent('g1', 'Fast', { status: 'completed', verificationPassed: true, cost: 0.5,
          review: { agentId: 'g1', score: 8, summary: 'good', strengths: [], improvements: [], reviewModel: 'gpt-5.2', reviewCost: 0 } }),
        agent('g2', 'Slow', { status: 'failed', error: 'Agent timed out — exceeded maximum duration' }),
      ],
    });
    native.emit('worktree-event', { type: 'arena_completed', arenaId: 'a1', totalCost: 0.5 });
    await settle();
    expect(find('[data-arena-agent="g1"] [data-agent-score]').textContent).toBe('Score: 8.0 / 10');
    expect(find('[data-arena-agent="g1"] [data-agent-tests]').textContent).toBe('Tests: passed');

    await click(button('Show diffs'));
    expect(find('[data-arena-diff="g1"]').textContent).toContain('feature.txt');
    await click(button('Log', find('[data-arena-agent="g1"]')));
    expect(find('[data-arena-log="g1"]').textContent).toContain('listing .');
    await click(button('Accept as winner', find('[data-arena-agent="g1"]')));
    expect(native.sent('wt_accept_winner')).toEqual([]);
    await click(button('Merge', find('[data-arena-confirm="g1"]')));
    expect(native.sent('wt_accept_winner')).toEqual([{ id: 'a1', agentId: 'g1', squash: true }]);
    expect(find('[data-arena-detail="a1"]').textContent).toContain('Squash-merged wt-1-g1 into main');

    native.answers.set('wt_list_arenas', () => []);
    await click(button('Clean up'));
    expect(native.sent('wt_cleanup_arena')).toEqual([]);
    await click(button('Keep', find('[data-arena-confirm="cleanup"]')));
    await click(button('Clean up'));
    await click(button('Remove', find('[data-arena-confirm="cleanup"]')));
    expect(native.sent('wt_cleanup_arena')).toEqual([{ id: 'a1' }]);
    expect(root.querySelector('[data-arena-detail]')).toBeNull();
  });
  it('asks once per arena before agents run unconfined', async () => {
    native.answers.set('wt_list_arenas', () => []);
    native.answers.set('wt_get_models', () => [{ id: 'grok-4', label: 'Grok 4' }]);
    native.answers.set('wt_get_confinement', () => false);
    native.answers.set('git_is_repo', () => true);
    native.answers.set('wt_create_arena', () => arena());
    native.answers.set('wt_get_arena', () => arena({
      status: 'completed',
      agents: [agent('g1', 'Fast', { status: 'completed', verificationNotRun: 'pytest is not installed' })],
    }));
    await show(<WorkspaceView info={info} />);
    await click(button('New arena'));
    expect(find('[data-arena-unconfined]').textContent).toContain('unconfined');
    await type('#arena-repo', '/repo');
    await type('[aria-label="Prompt of agent 1"]', 'Add tests');
    expect((button('Create arena') as HTMLButtonElement).disabled).toBe(true);
    await click(find('[data-arena-unconfined] input'));
    await click(button('Create arena'));
    expect(native.sent('wt_create_arena')[0].request).toMatchObject({ allowUnconfined: true });
    expect(find('[data-arena-agent="g1"] [data-agent-tests]').textContent).toBe('Tests: not run: pytest is not installed');

    await click(button('New arena'));
    expect((find('[data-arena-unconfined] input') as HTMLInputElement).checked).toBe(false);
  });

  it('sends no consent where the agents are confined', async () => {
    native.answers.set('wt_list_arenas', () => []);
    native.answers.set('wt_get_models', () => [{ id: 'grok-4', label: 'Grok 4' }]);
    native.answers.set('wt_get_confinement', () => true);
    native.answers.set('git_is_repo', () => true);
    native.answers.set('wt_create_arena', () => arena());
    native.answers.set('wt_get_arena', () => arena());
    await show(<WorkspaceView info={info} />);
    await click(button('New arena'));
    expect(root.querySelector('[data-arena-unconfined]')).toBeNull();
    await type('#arena-repo', '/repo');
    await type('[aria-label="Prompt of agent 1"]', 'Add tests');
    await click(button('Create arena'));
    expect(native.sent('wt_create_arena')[0].request).toMatchObject({ allowUnconfined: false });
  });
});
