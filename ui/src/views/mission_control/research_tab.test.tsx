// @vitest-environment happy-dom
// The Research tab of mission control against a stand-in for the native research commands:
// starting a research, following its phases and activity from the events, the document shown as
// Markdown without raw HTML, the chat beside it, editing by hand, running a phase again, retrying
// and deleting.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import type { RouteInfo } from '../../routes';
import { MissionControlView } from './page';
import { emptyResearchLive, foldResearchEvent } from './research_live';
import type { ResearchSession } from './research_tab';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
  native.answers.set('mc_get_models', () => [{ id: 'grok-code-fast-1', label: 'Grok Code Fast' }]);
  native.answers.set('mc_list_missions', () => []);
});

afterEach(unmount);

const info = {
  path: '/mission-control', title: 'Mission Control', section: 'Workspace', holds: '', page: MissionControlView,
} as RouteInfo;

function research(extra: Partial<ResearchSession> = {}): ResearchSession {
  return {
    id: 'go-cli-1234abcd', title: 'Go CLI with SQLite', prompt: 'Research a Go CLI with SQLite', status: 'planning',
    searchModel: 'grok-code-fast-1', synthesisModel: 'grok-code-fast-1', numWorkers: 3, document: '', totalCost: 0,
    createdAt: '2026-03-01T00:00:05Z', ...extra,
  };
}

const emit = async (payload: unknown) => {
  native.emit('mission-control-event', payload);
  await settle();
};

describe('research events', () => {
  it('folds one session\'s phases, activity, document and end', () => {
    let live = emptyResearchLive();
    live = foldResearchEvent(live, 's', { type: 'research_phase_change', sessionId: 's', phase: 'planning' } as never);
    live = foldResearchEvent(live, 's', { type: 'research_phase_change', sessionId: 'other', phase: 'writing' } as never);
    live = foldResearchEvent(live, 's', { type: 'task_started', missionId: 's' } as never);
    live = foldResearchEvent(live, 's', {
      type: 'research_activity', sessionId: 's', activity: { type: 'tool_call', taskId: 'search', summary: 'asking: go' },
    } as never);
    expect(live.phases).toEqual(['planning']);
    expect(live.activity).toEqual(['→ [search] asking: go']);
    live = foldResearchEvent(live, 's', { type: 'research_completed', sessionId: 's', document: '# D', cost: 1.5 } as never);
    expect(live).toMatchObject({ phase: 'editing', document: '# D', totalCost: 1.5, finished: true });
    live = foldResearchEvent(live, 's', { type: 'research_phase_change', sessionId: 's', phase: 'stopped' } as never);
    expect(live.finished).toBe(true);
  });
});

describe('research tab', () => {
  it('starts a research, follows its phases and shows the document as Markdown', async () => {
    let stored = research();
    native.answers.set('mc_list_research', () => [stored]);
    native.answers.set('mc_create_research', () => stored);
    await show(<MissionControlView info={info} />);
    await click(find('[data-research-tab-button]'));
    await click(button('New research'));
    await type('#rs-prompt', 'Research a Go CLI with SQLite');
    await type('#rs-workers', '0');
    await click(button('Start research'));
    expect(native.sent('mc_create_research')).toEqual([
      { prompt: 'Research a Go CLI with SQLite', searchModel: 'grok-code-fast-1', synthesisModel: 'grok-code-fast-1', numWorkers: 1 },
    ]);
    expect(find('[data-research-status]').textContent).toBe('planning');

    await emit({ type: 'research_phase_change', sessionId: stored.id, phase: 'searching',
      phaseArtifacts: { plan: true, findings: false, syntheses: false, document: false } });
    await emit({ type: 'research_activity', sessionId: stored.id,
      activity: { id: 'a', taskId: 'search', timestamp: 1, type: 'tool_result', summary: 'Go 1.23 is current.' } });
    expect(find('[data-research-phase="searching"]').dataset.state).toBe('running');
    expect(find('[data-research-phase="planning"]').dataset.state).toBe('done');
    expect(find('[data-research-artifacts]').textContent).toContain('plan');
    expect(find('[data-research-findings]').textContent).toContain('Go 1.23 is current.');
    // A tool's text shows as written, its own asterisks included.
    const advice = "The shell would expand '*.md' to the names of files it matches: put the word in single quotes ('*.md')";
    await emit({ type: 'research_activity', sessionId: stored.id,
      activity: { id: 'b', taskId: 'search', timestamp: 2, type: 'tool_result', summary: advice } });
    const lines = find('[data-research-activity]');
    expect(lines.textContent).toContain(advice);
    expect(lines.querySelector('em, strong')).toBeNull();
    expect(button('Retry from the start').disabled).toBe(true);

    const document = '# Report\n\nUse **SQLite**.\n\n<script>window.hacked = 1</script><img src=x onerror="alert(1)">';
    stored = research({ status: 'editing', document, totalCost: 1.25, title: 'Report' });
    await emit({ type: 'research_completed', sessionId: stored.id, document, cost: 1.25 });
    const shown = find('[data-research-document]');
    expect(shown.querySelector('.markdown h2')?.textContent).toBe('Report');
    expect(shown.querySelector('strong')?.textContent).toBe('SQLite');
    expect(shown.querySelector('script')).toBeNull();
    expect(shown.querySelector('img')).toBeNull();
    expect(shown.textContent).toContain('<script>');
    expect(find('[data-research-summary]').textContent).toContain('$1.2500');
  });

  it('asks before researchers would run unconfined, once per run', async () => {
    const stored = research({ status: 'editing', document: '# Report' });
    native.answers.set('wt_get_confinement', () => false);
    native.answers.set('mc_list_research', () => [stored]);
    native.answers.set('mc_create_research', () => stored);
    native.answers.set('mc_chat_researcher', () => 'Changed it.');
    await show(<MissionControlView info={info} />);
    await click(find('[data-research-tab-button]'));
    await click(button('New research'));
    await type('#rs-prompt', 'Research a Go CLI');
    expect(button('Start research').disabled).toBe(true);
    await click(find('[data-research-create] [data-unconfined] input'));
    await click(button('Start research'));
    expect(native.sent('mc_create_research')[0]).toMatchObject({ allowUnconfined: true });

    expect(button('Run this phase again').disabled).toBe(true);
    await type('[aria-label="Message to the researcher"]', 'Shorter');
    expect(button('Send').disabled).toBe(true);
    await click(find('[data-research-detail] [data-unconfined] input'));
    await click(button('Send'));
    expect(native.sent('mc_chat_researcher')).toEqual([{ id: stored.id, message: 'Shorter', allowUnconfined: true }]);
    await click(button('Retry from the start'));
    expect(native.sent('mc_retry_research')).toEqual([{ id: stored.id, allowUnconfined: true }]);
    expect(button('Run this phase again').disabled).toBe(true);
  });

  it('edits by chat and by hand, runs a phase again, retries and deletes', async () => {
    let stored = research({ status: 'editing', document: '# Report\n\nOld.' });
    native.answers.set('mc_list_research', () => (stored ? [stored] : []));
    native.answers.set('mc_chat_researcher', () => {
      stored = { ...stored, document: '# Report\n\nNew.' };
      return 'Changed it.';
    });
    await show(<MissionControlView info={info} />);
    await click(find('[data-research-tab-button]'));
    await click(button('Go CLI with SQLite'));
    await type('[aria-label="Message to the researcher"]', 'Make it new');
    await click(button('Send'));
    expect(native.sent('mc_chat_researcher')).toEqual([{ id: stored.id, message: 'Make it new' }]);
    expect(find('[data-research-chat]').textContent).toContain('Changed it.');
    await emit({ type: 'research_document_update', sessionId: stored.id, document: '# Report\n\nNew.' });
    expect(find('[data-research-document]').textContent).toContain('New.');

    await click(button('Edit by hand'));
    await type('[aria-label="Document text"]', '# Mine');
    await click(button('Save the document'));
    expect(native.sent('mc_save_document')).toEqual([{ id: stored.id, document: '# Mine' }]);

    await type('[aria-label="Phase to run again"]', 'synthesizing');
    await click(button('Run this phase again'));
    expect(native.sent('mc_run_phase')).toEqual([{ id: stored.id, phase: 'synthesizing' }]);
    await click(button('Retry from the start'));
    expect(native.sent('mc_retry_research')).toEqual([{ id: stored.id }]);

    native.answers.set('mc_delete_research', () => {
      stored = null as never;
      return null;
    });
    await click(button('Delete'));
    await click(button('Delete', find('[data-research-confirm]')));
    expect(native.sent('mc_delete_research')).toEqual([{ id: 'go-cli-1234abcd' }]);
    expect(root.querySelector('[data-research-detail]')).toBeNull();
    expect(find('[data-research-list]').textContent).toContain('No research yet.');
  });
});
