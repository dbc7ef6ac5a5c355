// The database console as its page reads it. Types are the native declarations'
// (generated/commands.ts).

import { invoke } from '../../bridge';

export type {
  SurrealFactDetail, SurrealInfo, SurrealMemoryStats, SurrealOverview, SurrealTableInfo, SurrealTablePage,
  SurrealToolPerf,
} from '../../generated/commands';

export const PAGE_SIZE = 20;

export const databaseCommands = {
  overview: () => invoke('surreal_overview'),
  databases: () => invoke('surreal_info', { databaseName: null }),
  tables: (databaseName: string) => invoke('surreal_info', { databaseName }),
  tableInfo: (databaseName: string, table: string) => invoke('surreal_table_info', { databaseName, table }),
  browse: (databaseName: string, table: string, start: number) =>
    invoke('surreal_browse_table', { databaseName, table, limit: PAGE_SIZE, start }),
  query: (databaseName: string, query: string) => invoke('surreal_query', { databaseName, query }),
  alerts: (acknowledged: boolean | null) => invoke('surreal_get_alerts', { acknowledged }),
  acknowledge: (alertId: string) => invoke('surreal_acknowledge_alert', { alertId }),
  clearAlerts: () => invoke('surreal_clear_alerts'),
  toolPerf: (hours: number | null) => invoke('surreal_tool_perf', { hours }),
  memoryStats: () => invoke('surreal_memory_stats'),
  memorySearch: (query: string, category: string | null, scope: string | null) =>
    invoke('surreal_memory_search', { query, category, scope, limit: null }),
  factDetail: (factId: string) => invoke('surreal_memory_fact_detail', { factId }),
};

// A member of a row the store answered, as text for a cell.
export function cell(row: unknown, key: string): string {
  if (typeof row !== 'object' || row === null) return '';
  const value = (row as Record<string, unknown>)[key];
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return JSON.stringify(value);
}

// The keys of the rows, in the order they first appear.
export function columnsOf(rows: readonly unknown[]): string[] {
  const keys: string[] = [];
  for (const row of rows) {
    if (typeof row !== 'object' || row === null || Array.isArray(row)) continue;
    for (const key of Object.keys(row)) if (!keys.includes(key)) keys.push(key);
  }
  return keys;
}

// The records inside the single field of each row (the fact detail's sessions and projects).
export function nested(rows: readonly unknown[], field: string): unknown[] {
  const out: unknown[] = [];
  for (const row of rows) {
    if (typeof row !== 'object' || row === null) continue;
    const inner = (row as Record<string, unknown>)[field];
    if (Array.isArray(inner)) out.push(...inner);
  }
  return out;
}
