// The native collection and retrieval corpus commands as the Collections page calls them; records
// are the native declarations' (generated/commands.ts).

import { invoke, invokePlugin, listen } from '../../bridge';

export type {
  Collection, CollectionDocument, CollectionSearchResult, CollectionUploadResult, RagContext, RagCorpus, RagFile,
} from '../../generated/commands';

// One record of the ingestion service's progress stream, as "rag-bulk-progress" carries it.
export interface BulkProgress {
  type: string;
  file: string | null;
  index: number | null;
  total: number | null;
  uploaded: number | null;
  errors: number | null;
  skipped: number | null;
  message: string | null;
  rate: number | null;
}

const orNull = (value: number | undefined) => (value === undefined || Number.isNaN(value) ? null : value);

export const collectionCommands = {
  list: () => invoke('collections_list'),
  create: (name: string) => invoke('collections_create', { name }),
  remove: (collectionId: string) => invoke('collections_delete', { collectionId }),
  documents: (collectionId: string) => invoke('collections_documents', { collectionId }),
  upload: (collectionId: string, filename: string, content: string) =>
    invoke('collections_upload', { collectionId, filename, content }),
  search: (collectionIds: string[], query: string, maxResults?: number) =>
    invoke('collections_search', { collectionIds, query, maxResults: orNull(maxResults) }),
};

export const corpusCommands = {
  list: () => invoke('rag_list_corpora'),
  create: (displayName: string, description: string) =>
    invoke('rag_create_corpus', { displayName, description: description === '' ? null : description }),
  remove: (corpusId: string, force: boolean) => invoke('rag_delete_corpus', { corpusId, force }),
  files: (corpusId: string) => invoke('rag_list_files', { corpusId }),
  upload: (corpusId: string, filename: string, content: string, chunkSize?: number, chunkOverlap?: number) =>
    invoke('rag_upload_file', {
      corpusId, filename, content, chunkSize: orNull(chunkSize), chunkOverlap: orNull(chunkOverlap),
    }),
  removeFile: (corpusId: string, fileId: string) => invoke('rag_delete_file', { corpusId, fileId }),
  retrieve: (corpusId: string, query: string, topK?: number) =>
    invoke('rag_retrieve', { corpusId, query, topK: orNull(topK), similarityThreshold: null }),
  bulkUpload: (corpusId: string, filePaths: string[], baseDir: string, chunkSize?: number, chunkOverlap?: number) =>
    invoke('rag_bulk_upload', {
      corpusId, filePaths, baseDir, chunkSize: orNull(chunkSize), chunkOverlap: orNull(chunkOverlap),
    }),
  ingestAddress: () => invoke('rag_get_ingest_address'),
  setIngestAddress: (address: string) => invoke('rag_set_ingest_address', { address }),
  onBulkProgress: (handler: (progress: BulkProgress) => void) => listen('rag-bulk-progress', handler),
  // The window's chooser, several files at once; null when the user cancels.
  chooseFiles: () =>
    invokePlugin<string[] | string | null>('plugin:dialog|open', { multiple: true, title: 'Files to upload' }),
};

// The deepest folder holding every path ("/" when they share none), so that each file keeps its
// place under it as its name.
export function commonFolder(paths: string[]): string {
  if (paths.length === 0) return '';
  const folders = paths.map((path) => path.split('/').slice(0, -1));
  const shared: string[] = [];
  for (let i = 0; i < folders[0].length; i++) {
    const part = folders[0][i];
    if (!folders.every((parts) => parts[i] === part)) break;
    shared.push(part);
  }
  const joined = shared.join('/');
  return joined === '' ? '/' : joined;
}

// A number field's value, or nothing when it is empty or not a whole number from 0.
export function wholeNumber(text: string): number | undefined {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return undefined;
  return Number(trimmed);
}
