// The activity log and the tool-use log as the activity page reads them. Types are the native
// declarations' (generated/commands.ts).

import { invoke } from '../../bridge';
import type { ActivityEntry, ActivityFilters, ToolLogFilters } from '../../generated/commands';

export type {
  ActivityCount, ActivityEntry, ActivityFilters, ActivityPage, ActivitySource, ActivityStats, ToolLogEntry,
  ToolLogFilters, ToolLogStats,
} from '../../generated/commands';

export const PAGE_SIZE = 50;

export const activityCommands = {
  page: (filters: ActivityFilters, before?: string) =>
    invoke('activity_log_query', { filters, limit: PAGE_SIZE, before: before ?? null }),
  entry: (id: string) => invoke('activity_log_entry', { id }),
  stats: (since: string | null) => invoke('activity_log_stats', { since }),
  sources: () => invoke('activity_log_sources'),
  clear: (before: string) => invoke('activity_log_clear', { before }),
  exportTo: (filters: ActivityFilters, format: 'csv' | 'jsonl') => invoke('activity_log_export', { filters, format }),
};

export const toolLogCommands = {
  page: (filters: ToolLogFilters, offset: number) =>
    invoke('tool_log_query', { filters, limit: PAGE_SIZE, offset }),
  stats: () => invoke('tool_log_stats'),
  clear: () => invoke('tool_log_clear'),
};

// Where the next page starts: the last entry's second, then its id, so the entries of that
// second that did not fit on this page come first on the next one.
export function cursorAfter(entry: ActivityEntry): string {
  return `${entry.ts}|${entry.id}`;
}

// A value of the <input type="datetime-local"> (local time, no zone) as the UTC text the logs
// compare with; empty stays absent.
export function localToUtc(value: string): string | null {
  if (!value) return null;
  const when = new Date(value);
  if (Number.isNaN(when.getTime())) return null;
  return when.toISOString().replace(/\.\d{3}Z$/, 'Z');
}

// A comma-separated field as a list, blanks dropped.
export function listOf(text: string): string[] {
  return text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part.length > 0);
}

// The [value, count] pairs of the tool-log statistics.
export function pairsOf(value: unknown): [string, number][] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (pair): pair is [string, number] => Array.isArray(pair) && typeof pair[0] === 'string' && typeof pair[1] === 'number',
  );
}
