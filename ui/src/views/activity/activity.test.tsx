// @vitest-environment happy-dom
// Both tabs of the activity page against a stand-in for the native logs: what each asks for,
// how the activity list follows "activity-log-event", pages, details, clearing and export.
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { ActivityEntry, ToolLogEntry } from '../../generated/commands';
import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import { localToUtc } from './commands';
import { ActivityView } from './page';
import type { RouteInfo } from '../../routes';

let native: NativeStandIn;

const info: RouteInfo = {
  path: '/activity', title: 'Activity', section: 'Workspace', holds: 'The logs.', page: ActivityView,
};

const entry = (n: number, extra: Partial<ActivityEntry> = {}): ActivityEntry => ({
  id: `activity:["chat","c${n}","2025-03-01T10:00:0${n}Z","k${n}"]`,
  ts: `2025-03-01T10:00:0${n}Z`,
  source: 'chat',
  sourceId: `c${n}`,
  sourceLabel: 'Chat',
  level: 'info',
  category: 'message',
  summary: `entry ${n}`,
  ...extra,
});

const call = (tool: string, status = 'ok', extra: Partial<ToolLogEntry> = {}): ToolLogEntry => ({
  ts: '2025-03-01T10:00:00Z', tool, source: 'chat', provider: 'brave', model: '', status, durationMs: 12,
  inputSummary: 'query', outputSummary: '', ...extra,
});

const summaries = () => [...root.querySelectorAll('.activity-summary')].map((node) => node.textContent);

beforeEach(() => {
  native = new NativeStandIn();
  native.answers
    .set('activity_log_query', ({ before }) =>
      before
        ? { entries: [entry(1)], hasMore: false, totalEstimate: 3 }
        : { entries: [entry(3), entry(2)], hasMore: true, totalEstimate: 3 })
    .set('activity_log_stats', () => ({
      totalEntries: 3, totalCost: 1.5,
      bySource: [{ name: 'chat', count: 3 }], byCategory: [{ name: 'message', count: 3 }], byTool: [],
    }))
    .set('activity_log_sources', () => [
      { id: 'c3', label: 'Chat', source: 'chat', lastActivity: '2025-03-01T10:00:03Z' },
      { id: 's1', label: 'Agent', source: 'agent', lastActivity: '2025-03-01T09:00:00Z' },
    ])
    .set('activity_log_entry', ({ id }) => ({ ...entry(2), id, details: 'the whole text', meta: { tokens: 5 } }))
    .set('activity_log_clear', () => 2)
    .set('activity_log_export', ({ format }) => `/home/ada/.kestruneapp/activity/export-2025-03-01T10-00-00Z.${format === 'csv' ? 'csv' : 'jsonl'}`)
    .set('tool_log_query', ({ offset }) => (offset ? [call('older_tool')] : Array.from({ length: 50 }, (_, i) => call(`tool_${i}`))))
    .set('tool_log_stats', () => ({
      total: 3, ok: 1, errors: 2, byTool: [['fetch_page', 2], ['brave_search', 1]], byProvider: [['', 3]],
      bySource: [['chat', 3]], avgDurationMs: 40, recentErrors: [call('fetch_page', 'error', { error: 'timed out' })],
    }))
    .set('tool_log_clear', () => 'Tool log cleared');
  mount(native);
});

afterEach(unmount);

describe('activity tab', () => {
  it('lists, follows live entries, pages and opens an entry', async () => {
    await show(<ActivityView info={info} />);
    expect(native.sent('activity_log_query')).toEqual([
      { filters: { sources: [], levels: [], categories: [], tools: [] }, limit: 50, before: null },
    ]);
    expect(summaries()).toEqual(['entry 3', 'entry 2']);
    expect(find('[data-activity-count]').textContent).toBe('Showing 2 of 3');
    expect(find('[data-totals="activity"]').textContent).toContain('Cost$1.50');
    expect(find('[data-panel="activity-sources"]').textContent).toContain('Agent');

    await act(() => native.emit('activity-log-event', entry(4, { summary: 'live one' })));
    await settle();
    expect(summaries()).toEqual(['live one', 'entry 3', 'entry 2']);

    await click(button('Load older'));
    expect(native.sent('activity_log_query')[1].before).toBe(`2025-03-01T10:00:02Z|${entry(2).id}`);
    expect(summaries()).toEqual(['live one', 'entry 3', 'entry 2', 'entry 1']);
    expect(root.textContent).not.toContain('Load older');

    await click(find(`[data-entry='${entry(2).id}']`));
    expect(native.sent('activity_log_entry')).toEqual([{ id: entry(2).id }]);
    expect(find('[data-details]').textContent).toBe('the whole text');
    expect(find('[data-meta]').textContent).toContain('"tokens": 5');
  });

  it('sends the filters the form holds and keeps out live entries that do not pass', async () => {
    await show(<ActivityView info={info} />);
    await click(find('#activity-source-agent'));
    await click(find('#activity-level-error'));
    await type('#activity-categories', 'tool_error, api_error');
    await type('#activity-tools', 'run_shell');
    await type('#activity-min-cost', '0.25');
    await type('#activity-search', '  Crashed ');
    await type('#activity-since', '2025-03-01T09:30');
    await click(button('Apply filters'));
    const sent = native.sent('activity_log_query').at(-1)!;
    expect(sent).toEqual({
      filters: {
        sources: ['agent'], levels: ['error'], categories: ['tool_error', 'api_error'], tools: ['run_shell'],
        minCost: 0.25, search: 'Crashed', since: localToUtc('2025-03-01T09:30'),
      },
      limit: 50,
      before: null,
    });
    expect(native.sent('activity_log_stats').at(-1)).toEqual({ since: localToUtc('2025-03-01T09:30') });

    const before = summaries();
    await act(() => native.emit('activity-log-event', entry(5, { summary: 'not an error' })));
    await settle();
    expect(summaries()).toEqual(before);
  });

  it('clears older entries and exports to a shown path', async () => {
    await show(<ActivityView info={info} />);
    await click(button('Clear older'));
    expect(find('[data-panel="activity-maintenance"]').textContent).toContain('Choose the date and time');
    expect(native.sent('activity_log_clear')).toHaveLength(0);

    await type('#activity-clear-before', '2025-03-01T10:00');
    await click(button('Clear older'));
    expect(native.sent('activity_log_clear')).toEqual([{ before: localToUtc('2025-03-01T10:00') }]);
    expect(find('[data-cleared]').textContent).toBe('Removed 2 entries.');

    await click(button('JSON lines'));
    await click(button('Export'));
    expect(native.sent('activity_log_export')).toEqual([
      { filters: { sources: [], levels: [], categories: [], tools: [] }, format: 'jsonl' },
    ]);
    expect(find('[data-exported]').textContent).toContain('export-2025-03-01T10-00-00Z.jsonl');
  });
});

describe('tool log tab', () => {
  it('filters, pages, shows statistics with recent errors and clears', async () => {
    await show(<ActivityView info={info} />);
    await click(button('Tool log'));
    expect(native.sent('tool_log_query')).toEqual([{ filters: {}, limit: 50, offset: 0 }]);
    expect(root.querySelectorAll('.tool-calls tbody tr').length).toBeGreaterThanOrEqual(50);
    expect(find('[data-totals="tools"]').textContent).toContain('Calls3');
    expect(find('[data-counts="By tool"]').textContent).toContain('fetch_page2');
    expect(find('[data-counts="By provider"]').textContent).toContain('—3');
    expect(find('[data-panel="tool-stats"]').textContent).toContain('error: timed out');

    await click(button('Older'));
    expect(native.sent('tool_log_query').at(-1)).toEqual({ filters: {}, limit: 50, offset: 50 });
    expect(find('[data-panel="tool-list"]').textContent).toContain('older_tool');
    expect(button('Older').disabled).toBe(true);

    await type('#tool-log-status', 'error');
    await type('#tool-log-search', 'Timeout');
    await click(button('Apply filters'));
    expect(native.sent('tool_log_query').at(-1)).toEqual({
      filters: { status: 'error', search: 'Timeout' }, limit: 50, offset: 0,
    });

    await click(button('Clear tool log'));
    expect(native.sent('tool_log_clear')).toHaveLength(1);
    expect(find('[data-tool-cleared]').textContent).toBe('Tool log cleared');
  });

  it('says in words that nothing was logged yet when the log file does not exist', async () => {
    native.answers
      .set('tool_log_query', () => Promise.reject('Failed to open tool-use.jsonl: No such file or directory (os error 2)'))
      .set('tool_log_stats', () => Promise.reject('Failed to open tool-use.jsonl: No such file or directory (os error 2)'));
    await show(<ActivityView info={info} />);
    await click(button('Tool log'));
    expect(find('[data-tool-log-empty]').textContent).toContain('No tool calls have been logged yet');
    expect(find('[data-panel="tool-list"]').textContent).not.toContain('os error');
  });
});
