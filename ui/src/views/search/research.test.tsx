// @vitest-environment happy-dom
// The Search page's Research tab against a stand-in for the native commands: deep tasks followed
// live through their updates and cancelled, a report written while its events stream, the kept
// reports searched, opened, exported and deleted; and report Markdown that stays text.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import { Markdown } from '../../controls/markdown';
import { DeepResearchPanel, ResearchReportsPanel, money } from './research';
import type { DeepResearchTask, ResearchReport } from './research_commands';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

const task = (id: string, status: string): DeepResearchTask => ({
  id,
  query: `Question ${id}`,
  depth: 'standard',
  model: 'o4-mini-deep-research',
  provider: 'openai',
  status,
  report_text: null,
  citations: [],
  search_count: 0,
  created_at: 1,
  completed_at: null,
  error: null,
});

const report = (id: string, content: string): ResearchReport => ({
  id,
  query: `Topic ${id}`,
  goal: null,
  depth: 'standard',
  status: 'completed',
  content,
  citations: ['https://a.test', 'javascript:alert(1)'],
  sources_count: 2,
  model: 'grok-4-1-fast-reasoning',
  input_tokens: 100,
  output_tokens: 50,
  iterations: 3,
  total_cost: 0.04213,
  error: null,
  created_at: '2026-01-02T03:04:05Z',
  updated_at: '2026-01-02T03:04:05Z',
});

const update = (id: string, status: string, extra: Record<string, unknown> = {}) => ({
  id,
  status,
  searchCount: 0,
  reportText: null,
  citations: null,
  error: null,
  completedAt: null,
  thinkingSummary: null,
  logEntry: null,
  ...extra,
});

describe('Deep research', () => {
  it('starts a task, follows its updates and log lines, shows the report and cancels a running task', async () => {
    let tasks = [task('t0', 'completed')];
    native.answers.set('deep_research_list', () => tasks);
    native.answers.set('deep_research_start', () => {
      tasks = [task('t1', 'queued'), ...tasks];
      return 't1';
    });
    native.answers.set('deep_research_cancel', () => null);
    let stored = task('t1', 'in_progress');
    native.answers.set('deep_research_status', () => stored);
    await show(<DeepResearchPanel />);
    await type('#deep-query', 'Why is the sky blue?');
    await type('#deep-model', 'my-agent');
    await type('#deep-provider', 'gemini');
    expect(find<HTMLInputElement>('#deep-model').value).toBe('deep-research-gemini-model');
    await type('#deep-depth', 'thorough');
    await click(button('Start deep research'));
    expect(native.sent('deep_research_start')).toEqual([
      { request: { query: 'Why is the sky blue?', provider: 'gemini', model: 'deep-research-gemini-model', depth: 'thorough' } },
    ]);

    native.emit('deep-research:update', update('t1', 'in_progress', { searchCount: 3, logEntry: 'Event #1 — in_progress' }));
    await settle();
    expect(find('[data-task="t1"] [data-field="status"]').textContent).toBe('in_progress');
    expect(find('[data-field="deep-log"]').textContent).toContain('Event #1 — in_progress');

    stored = { ...task('t1', 'in_progress'), search_count: 5 };
    await click(button('Check status', find('[data-task="t1"]')));
    expect(native.sent('deep_research_status')).toEqual([{ taskId: 't1' }]);
    expect(find('[data-task="t1"]').textContent).toContain('5 searches');
    stored = task('t1', 'cancelled');
    await click(button('Cancel', find('[data-task="t1"]')));
    expect(native.sent('deep_research_cancel')).toEqual([{ taskId: 't1' }]);
    expect(find('[data-task="t1"] [data-field="status"]').textContent).toBe('cancelled');

    native.emit(
      'deep-research:update',
      update('t1', 'completed', {
        reportText: '# Sky\nRayleigh <script>alert(1)</script> scattering',
        citations: [{ url: 'https://sky.test', title: 'Sky' }],
        logEntry: 'Research complete!',
      }),
    );
    await settle();
    expect(find('[data-field="deep-open"] h2').textContent).toBe('Sky');
    expect(root.querySelector('script')).toBeNull();
    expect(find('[data-field="deep-citations"] a').textContent).toBe('Sky');
  });

  it('opens a task with its report as the store holds it, or the reason it cannot', async () => {
    native.answers.set('deep_research_list', () => [task('t0', 'in_progress'), task('t9', 'completed')]);
    native.answers.set('deep_research_get_report', ({ taskId }) =>
      taskId === 't0'
        ? { ...task('t0', 'completed'), report_text: '# Done\nThe answer.', search_count: 4 }
        : Promise.reject('Report not found: Query returned no rows'));
    await show(<DeepResearchPanel />);
    await click(button('Question t0'));
    expect(native.sent('deep_research_get_report')).toEqual([{ taskId: 't0' }]);
    expect(find('[data-field="deep-open"] h2').textContent).toBe('Done');
    expect(find('[data-task="t0"] [data-field="status"]').textContent).toBe('completed');
    expect(find('[data-task="t0"]').textContent).toContain('4 searches');
    await click(button('Question t9'));
    expect(find('[role="alert"]').textContent).toBe('Report not found: Query returned no rows');
  });

  it('keeps an update that arrives while a read of the task is answered late', async () => {
    // Each read answers the task as the store held it when asked: still in progress.
    const asked = task('t1', 'in_progress');
    const cases: { read: string; hold: 'deep_research_list' | 'deep_research_get_report' | 'deep_research_status';
      ask: () => HTMLElement }[] = [
      { read: 'the list read on Refresh', hold: 'deep_research_list', ask: () => button('Refresh') },
      { read: 'the report read on opening the task', hold: 'deep_research_get_report', ask: () => button('Question t1') },
      { read: 'the status read on Check status', hold: 'deep_research_status', ask: () => button('Check status', find('[data-task="t1"]')) },
    ];
    for (const { read, hold, ask } of cases) {
      unmount();
      native = new NativeStandIn();
      mount(native);
      native.answers.set('deep_research_list', () => [asked]);
      native.answers.set('deep_research_get_report', () => asked);
      native.answers.set('deep_research_status', () => asked);
      await show(<DeepResearchPanel />);
      await click(button('Question t1'));
      const answerLate = native.holdNext(hold);
      await click(ask());
      native.emit('deep-research:update', update('t1', 'completed', { searchCount: 6, reportText: '# Sky\nBlue.' }));
      await settle();
      await answerLate();
      const shown = [find('[data-task="t1"] [data-field="status"]').textContent, root.querySelector('[data-field="deep-open"] h2')?.textContent];
      expect(shown, read).toEqual(['completed', 'Sky']);
      expect(find('[data-task="t1"]').textContent, read).toContain('6 searches');
    }
  });

  it('shows the list read for a task started elsewhere, not the older one answered after it', async () => {
    let tasks = [task('t0', 'completed')];
    native.answers.set('deep_research_list', () => tasks);
    const answerLate = native.holdNext('deep_research_list');
    await show(<DeepResearchPanel />);
    // A task the page has not listed: the list is read again, and that read is answered first.
    tasks = [task('t1', 'in_progress'), ...tasks];
    native.emit('deep-research:update', update('t1', 'in_progress', { searchCount: 1 }));
    await settle();
    await answerLate();
    expect([...root.querySelectorAll<HTMLElement>('[data-task]')].map((row) => row.dataset.task)).toEqual(['t1', 't0']);
  });

  it('shows why a task left running waits for its key, and drops it once the task is followed again', async () => {
    const waiting = 'Waiting for an OpenAI API key: the app closed while this task ran, and OpenAI goes on with it. '
      + 'Set the key in Settings and the task is followed again.';
    native.answers.set('deep_research_list', () => [{ ...task('t1', 'in_progress'), error: waiting }]);
    native.answers.set('deep_research_get_report', () => ({ ...task('t1', 'in_progress'), error: waiting }));
    await show(<DeepResearchPanel />);
    await click(button('Question t1'));
    expect(find('[data-field="deep-open"] .error').textContent).toBe(waiting);
    native.emit('deep-research:update', update('t1', 'in_progress', { logEntry: 'Following the task again at OpenAI...' }));
    await settle();
    expect(root.querySelector('[data-field="deep-open"] .error')).toBeNull();
    native.emit('deep-research:update', update('t1', 'failed', { error: 'Refused' }));
    await settle();
    expect(find('[data-field="deep-open"] .error').textContent).toBe('Refused');
  });

  it('shows a failed start as its error text', async () => {
    native.answers.set('deep_research_list', () => []);
    native.answers.set('deep_research_start', () => Promise.reject('Gemini API key not set'));
    await show(<DeepResearchPanel />);
    await type('#deep-query', 'q');
    await click(button('Start deep research'));
    expect(find('[role="alert"]').textContent).toBe('Gemini API key not set');
  });
});

describe('Research reports', () => {
  it('streams a report while it is written, then opens it with its figures', async () => {
    let finish: (value: unknown) => void = () => {};
    native.answers.set('research_list', () => []);
    native.answers.set('research_start', () => new Promise((resolve) => (finish = resolve)) as never);
    native.answers.set('research_get', () => report('r1', '## Findings\n- one'));
    native.answers.set('research_cancel', () => null);
    await show(<ResearchReportsPanel />);
    await type('#report-query', 'Heat pumps');
    await type('#report-depth', 'deep');
    await click(button('Write report'));
    expect(native.sent('research_start')).toEqual([{ request: { query: 'Heat pumps', goal: null, depth: 'deep' } }]);

    native.emit('research:started', { reportId: 'r1', query: 'Heat pumps', model: 'm', depth: 'deep', maxIterations: 20 });
    native.emit('research:step', { reportId: 'r1', iteration: 0, maxIterations: 20, stepType: 'searching', detail: 'Iteration 1/20', sourcesSoFar: 0, tokensSoFar: 0, costSoFar: 0 });
    native.emit('research:report_chunk', { reportId: 'r1', delta: '## Find' });
    native.emit('research:report_chunk', { reportId: 'r1', delta: 'ings' });
    native.emit('research:report_chunk', { reportId: 'other', delta: 'not mine' });
    await settle();
    expect(find('[data-field="report-steps"]').textContent).toBe('Iteration 1/20');
    expect(find('[data-field="report-running"] h3').textContent).toBe('Findings');
    await click(button('Cancel report'));
    expect(native.sent('research_cancel')).toEqual([{ reportId: 'r1' }]);

    finish({ reportId: 'r1', status: 'completed', content: '', citations: [], sourcesCount: 0, iterations: 1, inputTokens: 0, outputTokens: 0, totalCost: 0 });
    await settle();
    expect(root.querySelector('[data-field="report-running"]')).toBeNull();
    expect(find('[data-field="report-figures"]').textContent).toBe('completed · 3 iterations · 2 sources · 150 tokens · $0.0421');
    const links = root.querySelectorAll('[data-field="report-citations"] li');
    expect(links[0].querySelector('a')).not.toBeNull();
    expect(links[1].querySelector('a')).toBeNull();
  });

  it('searches, opens, exports and deletes kept reports', async () => {
    native.answers.set('research_list', () => [report('r1', 'one'), report('r2', 'two')]);
    native.answers.set('research_search', () => [report('r2', 'two')]);
    native.answers.set('research_get', ({ id }) => report(id, `Body of ${id}`));
    native.answers.set('research_export_md', () => null);
    native.answers.set('research_delete', () => null);
    await show(<ResearchReportsPanel />);
    expect(root.querySelectorAll('[data-field="reports"] li').length).toBe(2);
    await type('#report-find', 'two');
    await click(button('Search'));
    expect(native.sent('research_search')).toEqual([{ query: 'two', limit: 20 }]);
    expect(root.querySelectorAll('[data-field="reports"] li').length).toBe(1);

    await click(button('Topic r2'));
    expect(find('[data-field="report-open"]').textContent).toContain('Body of r2');
    await type('#report-export-path', '/home/me/r2.md');
    await click(button('Export Markdown'));
    expect(native.sent('research_export_md')).toEqual([{ id: 'r2', path: '/home/me/r2.md' }]);
    expect(root.textContent).toContain('Exported to /home/me/r2.md');

    await click(button('Delete'));
    await click(button('Delete for good'));
    expect(native.sent('research_delete')).toEqual([{ id: 'r2' }]);
    expect(root.querySelector('[data-field="report-open"]')).toBeNull();
  });

  it('shows the newest list when the search asked before is answered after it', async () => {
    native.answers.set('research_list', () => [report('r1', 'one'), report('r2', 'two')]);
    native.answers.set('research_search', () => [report('r2', 'two')]);
    await show(<ResearchReportsPanel />);
    const answerLate = native.holdNext('research_search');
    await type('#report-find', 'two');
    await click(button('Search'));
    await type('#report-find', '');
    await click(button('Refresh'));
    expect(root.querySelectorAll('[data-field="reports"] li').length).toBe(2);
    await answerLate();
    expect(root.querySelectorAll('[data-field="reports"] li').length).toBe(2);
  });

  it('shows an export refusal', async () => {
    native.answers.set('research_list', () => [report('r1', 'one')]);
    native.answers.set('research_get', () => report('r1', 'one'));
    native.answers.set('research_export_md', () => Promise.reject('Failed to write file: /nope: No such file or directory'));
    await show(<ResearchReportsPanel />);
    await click(button('Topic r1'));
    await type('#report-export-path', '/nope/r.md');
    await click(button('Export Markdown'));
    expect(find('[role="alert"]').textContent).toBe('Failed to write file: /nope: No such file or directory');
  });
});

describe('Report Markdown', () => {
  it('renders the usual blocks and never raw HTML or scripts', async () => {
    await show(
      <Markdown
        text={[
          '# Title <img src=x onerror=alert(1)>',
          'Some **bold**, *em*, `code` and [a link](https://a.test) or [bad](javascript:alert(1)).',
          '',
          '- one',
          '- two https://b.test',
          '1. first',
          '> quoted <b>x</b>',
          '```',
          '<script>alert(2)</script>',
          '```',
        ].join('\n')}
      />,
    );
    expect(root.querySelector('img, script, b')).toBeNull();
    expect(find('h2').textContent).toBe('Title <img src=x onerror=alert(1)>');
    expect(find('strong').textContent).toBe('bold');
    expect(find('em').textContent).toBe('em');
    expect(find('p code').textContent).toBe('code');
    const anchors = [...root.querySelectorAll('a')].map((a) => a.getAttribute('href'));
    expect(anchors).toEqual(['https://a.test', 'https://b.test']);
    expect(root.querySelectorAll('ul li').length).toBe(2);
    expect(root.querySelectorAll('ol li').length).toBe(1);
    expect(find('blockquote').textContent).toBe('quoted <b>x</b>');
    expect(find('pre').textContent).toBe('<script>alert(2)</script>');
    expect(money(Number.NaN)).toBe('$0.0000');
  });
});
