// The native code graph commands as the Code Graph page uses them.

import { invoke, invokePlugin } from '../../bridge';
import type { IngestProgress, JsonValue } from '../../generated/commands';

export type { IngestProgress } from '../../generated/commands';

export const INGEST_PROGRESS = 'graph-ingest-progress';

// A registry row as graph_list_projects answers it.
export interface GraphProject {
  name: string;
  path: string;
  last_ingested?: string;
  stats?: { functions?: number; files?: number; call_edges?: number; containment_edges?: number };
}

function asProject(row: JsonValue): GraphProject | null {
  if (row === null || typeof row !== 'object' || Array.isArray(row)) return null;
  const r = row as Record<string, JsonValue>;
  if (typeof r.name !== 'string') return null;
  const stats = r.stats && typeof r.stats === 'object' && !Array.isArray(r.stats) ? r.stats : undefined;
  return {
    name: r.name,
    path: typeof r.path === 'string' ? r.path : '',
    last_ingested: typeof r.last_ingested === 'string' ? r.last_ingested : undefined,
    stats: stats as GraphProject['stats'],
  };
}

export const graphCommands = {
  ingest: (namespace: string, directoryPath: string, storeCode: boolean): Promise<IngestProgress> =>
    invoke('graph_ingest', { namespace, directoryPath, storeCode }),
  clear: (namespace: string) => invoke('graph_clear', { namespace }),
  projects: async (): Promise<GraphProject[]> =>
    (await invoke('graph_list_projects')).map(asProject).filter((p): p is GraphProject => p !== null),
  // The first candidate that names an existing folder ("~/" and one '*' allowed), or null.
  detectStdlib: (candidates: string[]) => invoke('detect_stdlib_path', { candidates }),
  // The folder chooser of the window; null when the user cancels.
  chooseFolder: () => invokePlugin<string | null>('plugin:dialog|open', { directory: true, title: 'Folder to ingest' }),
};

// Where each language's standard library usually lives, most likely first.
export const STDLIB_CANDIDATES: Record<string, string[]> = {
  Go: ['/usr/local/go/src', '/usr/lib/go/src', '/usr/lib/go-*/src', '~/sdk/go*/src', '~/go/src'],
  Python: ['/usr/lib/python3*', '/usr/local/lib/python3*', '/opt/homebrew/lib/python3*'],
  Rust: ['~/.rustup/toolchains/stable-*/lib/rustlib/src/rust/library', '/usr/lib/rustlib/src/rust/library'],
  C: ['/usr/include', '/usr/local/include'],
  'C++': ['/usr/include/c++/*', '/usr/local/include/c++/*'],
};
