// @vitest-environment happy-dom
// The database console against a stand-in for the native store: the overview, browsing a table
// a page at a time, the query console with its refusals, alerts, tool performance and a fact's
// neighbourhood in the memory console.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, show, type, unmount } from '../../test_support/page_harness';
import type { RouteInfo } from '../../routes';
import { DatabaseView } from './page';

let native: NativeStandIn;
let alerts: { id: string; ts: string; alert_type: string; severity: string; message: string; acknowledged: boolean }[];

const info: RouteInfo = { path: '/database', title: 'Database', section: 'Manage', holds: 'The console.', page: DatabaseView };
const REFUSAL = 'Blocked: destructive operations (REMOVE, DROP, DEFINE, DELETE) are not allowed in the query console.';

const records = (from: number, n: number) => Array.from({ length: n }, (_, i) => ({ id: `memory_fact:f${from + i}`, content: `fact ${from + i}` }));
const tableCells = (name: string) =>
  [...root.querySelectorAll(`[data-rows="${name}"] tbody tr`)].map((row) => [...row.querySelectorAll('td')].map((td) => td.textContent));
const tab = (label: string) => click([...root.querySelectorAll<HTMLElement>('[role="tab"]')].find((b) => b.textContent === label)!);

beforeEach(() => {
  alerts = [
    { id: 'alert:a1', ts: '2025-03-01T10:00:00Z', alert_type: 'cost_spike', severity: 'critical', message: 'High cost', acknowledged: false },
    { id: 'alert:a2', ts: '2025-03-01T09:00:00Z', alert_type: 'error_burst', severity: 'critical', message: '6 errors', acknowledged: true },
  ];
  native = new NativeStandIn();
  native.answers
    .set('surreal_overview', () => ({
      mode: 'In-Memory', path: ':memory:', databases: ['memory', 'registry'], totalTables: 12, totalRecords: 30,
      recordsByTable: [{ table: 'memory.memory_fact', count: 25 }], memoryStats: { total_facts: 25 },
      embeddingCoverage: { embedded: 9, total: 25 }, projects: [{ name: 'kestrune', path: '/src/k' }],
      recentFacts: [{ id: 'memory_fact:f1', content: 'newest fact', category: 'fact', created_at: 'now' }],
    }))
    .set('surreal_info', ({ databaseName }) =>
      databaseName ? { database: databaseName, tables: [{ name: 'memory_fact', records: 25 }, { name: 'relates_to', records: 0 }] }
        : { databases: ['memory', 'registry'] })
    .set('surreal_table_info', ({ databaseName, table }) => ({ table, database: databaseName, recordCount: 25, info: [{ fields: { content: 'DEFINE FIELD content' } }] }))
    .set('surreal_browse_table', ({ start }) => ({ records: records((start ?? 0) + 1, Math.min(20, 25 - (start ?? 0))), total: 25, limit: 20, start: start ?? 0 }))
    .set('surreal_query', ({ query }) => {
      if (/DELETE|REMOVE|DROP|DEFINE/i.test(query)) return Promise.reject(REFUSAL);
      return [{ name: 'kestrune' }];
    })
    .set('surreal_get_alerts', ({ acknowledged }) => alerts.filter((a) => acknowledged === null || acknowledged === undefined || a.acknowledged === acknowledged))
    .set('surreal_acknowledge_alert', ({ alertId }) => {
      alerts = alerts.map((a) => (a.id === alertId ? { ...a, acknowledged: true } : a));
      return null;
    })
    .set('surreal_clear_alerts', () => {
      const n = alerts.filter((a) => a.acknowledged).length;
      alerts = alerts.filter((a) => !a.acknowledged);
      return n;
    })
    .set('surreal_tool_perf', () => ({
      hourly: [{ hour: '2025-03-01 10:00', tool: 'read_file', call_count: 2 }],
      daily: [{ date: '2025-03-01', tool: 'read_file', call_count: 2 }],
      summary: [{ tool: 'read_file', total_calls: 2, avg_ms: 200, max_ms: 300, total_errors: 1 }],
    }))
    .set('surreal_memory_stats', () => ({
      totalFacts: 2, byCategory: [], sessions: 0, projects: 1, relations: 1,
      recentFacts: [{ id: 'memory_fact:a', content: 'Graph facts relate', category: 'fact', scope: 'global', created_at: 't' }],
    }))
    .set('surreal_memory_search', () => [{ id: 'memory_fact:b', content: 'Second fact', category: 'fact', scope: 'global' }])
    .set('surreal_memory_fact_detail', ({ factId }) => ({
      fact: { id: factId, content: 'Graph facts relate', active: true },
      related: [{ id: 'memory_fact:b', content: 'Second fact' }],
      sessions: [{ sessions: [] }],
      projects: [{ projects: [{ id: 'memory_project:p', name: 'kestrune' }] }],
    }));
  mount(native);
});

afterEach(unmount);

describe('database page', () => {
  it('shows the overview', async () => {
    await show(<DatabaseView info={info} />);
    expect(find('[data-totals="overview"]').textContent).toContain('In-Memory');
    expect(find('[data-totals="overview"]').textContent).toContain('9 of 25');
    expect(tableCells('records-by-table')).toEqual([['memory.memory_fact', '25']]);
    expect(tableCells('recent-facts')[0][0]).toBe('newest fact');
  });

  it('browses a table a page at a time', async () => {
    await show(<DatabaseView info={info} />);
    await tab('Tables');
    expect(native.sent('surreal_info')).toContainEqual({ databaseName: 'registry' });
    await click(find('[data-table="memory_fact"]'));
    expect(native.sent('surreal_browse_table')).toEqual([{ databaseName: 'registry', table: 'memory_fact', limit: 20, start: 0 }]);
    expect(find('[data-browse-range]').textContent).toBe('Records 1–20 of 25');
    expect(find('[data-table-definition]').textContent).toContain('DEFINE FIELD content');
    await click(button('Next'));
    expect(native.sent('surreal_browse_table')[1]).toEqual({ databaseName: 'registry', table: 'memory_fact', limit: 20, start: 20 });
    expect(find('[data-browse-range]').textContent).toBe('Records 21–25 of 25');
    expect(button('Next').disabled).toBe(true);
  });

  it('runs a query and shows a refusal', async () => {
    await show(<DatabaseView info={info} />);
    await tab('Query');
    await type('#query-text', 'SELECT name FROM project');
    await click(button('Run'));
    expect(native.sent('surreal_query')).toEqual([{ databaseName: 'registry', query: 'SELECT name FROM project' }]);
    expect(tableCells('query-rows')).toEqual([['kestrune']]);
    await type('#query-text', 'DELETE project');
    await click(button('Run'));
    expect(find('[role="alert"]').textContent).toBe(REFUSAL);
  });

  it('acknowledges an alert and clears the acknowledged', async () => {
    await show(<DatabaseView info={info} />);
    await tab('Alerts');
    expect(native.sent('surreal_get_alerts')).toEqual([{ acknowledged: null }]);
    expect(root.querySelectorAll('[data-row-action]')).toHaveLength(1);
    await click(find('[data-row-action="alert:a1"]'));
    expect(native.sent('surreal_acknowledge_alert')).toEqual([{ alertId: 'alert:a1' }]);
    expect(root.querySelectorAll('[data-row-action]')).toHaveLength(0);
    await click(button('Clear acknowledged'));
    expect(find('[data-alerts-cleared]').textContent).toBe('Cleared 2 alerts');
    expect(find('[data-rows-empty="alerts"]')).toBeTruthy();
    await click(button('Open'));
    expect(native.sent('surreal_get_alerts').at(-1)).toEqual({ acknowledged: false });
  });

  it('shows tool performance for the hours asked', async () => {
    await show(<DatabaseView info={info} />);
    await tab('Tool performance');
    expect(native.sent('surreal_tool_perf')).toEqual([{ hours: null }]);
    expect(tableCells('perf-summary')).toEqual([['read_file', '2', '200', '300', '1']]);
    await type('#perf-hours', '24');
    await click(button('Show'));
    expect(native.sent('surreal_tool_perf').at(-1)).toEqual({ hours: 24 });
  });

  it('opens a fact with its related facts and projects', async () => {
    await show(<DatabaseView info={info} />);
    await tab('Memory');
    expect(find('[data-totals="memory"]').textContent).toContain('Relations1');
    await click(find('[data-row-action="memory_fact:a"]'));
    expect(native.sent('surreal_memory_fact_detail')).toEqual([{ factId: 'memory_fact:a' }]);
    expect(tableCells('fact-related')[0][0]).toBe('Second fact');
    expect(root.querySelector('[data-rows="fact-projects"]')?.textContent).toContain('kestrune');
    expect(find('[data-rows-empty="fact-sessions"]').textContent).toBe('No sessions.');
    await type('#memory-query', 'second');
    await click(button('Search'));
    expect(native.sent('surreal_memory_search')).toEqual([{ query: 'second', category: null, scope: null, limit: null }]);
    expect(tableCells('memory-found')[0][0]).toBe('Second fact');
  });
});
