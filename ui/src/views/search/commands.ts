// The web search commands as the Search page calls them.

import { invoke } from '../../bridge';
import type { SaveSearchHistoryArgs } from '../../generated/commands';

export type {
  BraveCombinedResult,
  GroundedSearchResult,
  SaveSearchHistoryArgs,
  SearchHistoryEntry,
  WebSearchResult,
} from '../../generated/commands';

export const webSearchCommands = {
  quickAnswer: (query: string) => invoke('brave_quick_answer', { query }),
  results: (query: string, count: number | null) => invoke('brave_deep_search', { query, count }),
  search: (query: string) => invoke('brave_search', { query }),
  grounded: (query: string, context: string | null) => invoke('google_grounded_search', { query, context }),
  history: () => invoke('list_search_history'),
  save: (answer: SaveSearchHistoryArgs) => invoke('save_search_history', answer),
  remove: (id: string) => invoke('delete_search_entry', { id }),
  removeMany: (ids: string[]) => invoke('delete_search_entries', { ids }),
  clear: () => invoke('clear_search_history'),
  exportMarkdown: (path: string, answer: SaveSearchHistoryArgs) => invoke('export_search_md', { path, ...answer }),
};
