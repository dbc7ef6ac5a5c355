// The code graph's search, navigation, statistics and embedding commands as the page uses them.

import { invoke } from '../../bridge';

export const EMBED_PROGRESS = 'graph-embed-progress';

// A function row as the searches and the navigation commands answer it.
export interface FunctionRow {
  id: string;
  name: string;
  file: string;
  line_start?: number;
  line_end?: number;
  language?: string;
  tags?: string[] | null;
  code?: string | null;
  relevance?: number;
  distance?: number;
  score?: number;
  _project?: string;
}

export interface Level {
  depth: number;
  functions: FunctionRow[];
}

export interface FunctionContext {
  function: FunctionRow | null;
  calls: Level[] | null;
  callers: FunctionRow[];
  depth: number;
}

export interface Expansion {
  start: FunctionRow | null;
  hops: Level[];
  depth: number;
}

export interface ProjectCounts {
  totals: GraphStats;
  projects: { name: string; path: string; stats: GraphStats | null }[];
}

export interface FileView {
  file: { path: string; language?: string; line_count?: number } | null;
  functions: FunctionRow[];
}

export interface GraphStats {
  functions: number;
  files: number;
  call_edges: number;
  containment_edges: number;
}

export interface RankedRow {
  name?: string;
  file?: string;
  language?: string;
  caller_count?: number;
  callee_count?: number;
  fn_count?: number;
  _project?: string;
}

export interface Dashboard {
  stats: GraphStats;
  languages: { language: string; count: number }[];
  top_files: RankedRow[];
  size_distribution: { small: number; medium: number; large: number; huge: number } | null;
  most_called: RankedRow[];
  highest_fanout: RankedRow[];
  embedding_coverage: { total: number; embedded: number } | null;
  projects?: { name: string; path: string; stats: GraphStats | null }[];
}

export interface EmbeddingStatus {
  backend: 'http' | 'cli' | 'unavailable';
  coverage: { total: number; embedded: number };
}

// [name, path, size in bytes]
export type EmbeddingFile = [string, string, number];

const rows = <T,>(value: unknown) => value as T;

export type SearchMode = 'name' | 'meaning' | 'all';

export const exploreCommands = {
  search: async (namespace: string, query: string, mode: SearchMode): Promise<FunctionRow[]> => {
    if (mode === 'all') return rows<FunctionRow[]>(await invoke('graph_search_all', { query }));
    if (mode === 'meaning') return rows<FunctionRow[]>(await invoke('graph_semantic_search', { namespace, query }));
    return rows<FunctionRow[]>(await invoke('graph_search', { namespace, query }));
  },
  context: async (namespace: string, functionId: string): Promise<FunctionContext> =>
    rows<FunctionContext>(await invoke('graph_context', { namespace, functionId, depth: 3 })),
  expand: async (namespace: string, functionId: string, depth: number): Promise<Expansion> =>
    rows<Expansion>(await invoke('graph_expand', { namespace, functionId, depth })),
  callers: async (namespace: string, functionId: string): Promise<FunctionRow[]> =>
    rows<FunctionRow[]>(await invoke('graph_callers', { namespace, functionId })),
  similar: async (namespace: string, functionId: string): Promise<FunctionRow[]> =>
    rows<FunctionRow[]>(await invoke('graph_find_similar', { namespace, functionId })),
  file: async (namespace: string, filePath: string): Promise<FileView> =>
    rows<FileView>(await invoke('graph_file', { namespace, filePath })),
  stats: async (namespace: string): Promise<GraphStats> => rows<GraphStats>(await invoke('graph_stats', { namespace })),
  statsAll: async (): Promise<ProjectCounts> => rows<ProjectCounts>(await invoke('graph_stats_all')),
  dashboard: async (namespace: string | null): Promise<Dashboard> =>
    rows<Dashboard>(namespace === null ? await invoke('graph_dashboard_all') : await invoke('graph_dashboard', { namespace })),
  embed: async (namespace: string): Promise<Record<string, unknown>> =>
    rows<Record<string, unknown>>(await invoke('graph_embed', { namespace })),
  embeddingStatus: async (namespace: string): Promise<EmbeddingStatus> =>
    rows<EmbeddingStatus>(await invoke('graph_embedding_status', { namespace })),
  importEmbeddings: async (namespace: string, jsonlPath: string): Promise<Record<string, unknown>> =>
    rows<Record<string, unknown>>(await invoke('graph_import_embeddings', { namespace, jsonlPath })),
  embeddingFiles: async (): Promise<EmbeddingFile[]> => rows<EmbeddingFile[]>(await invoke('list_available_embeddings')),
};
