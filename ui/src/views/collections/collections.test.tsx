// @vitest-environment happy-dom
// The Collections page against a stand-in for the native commands: collections made, filled from
// a picked file, searched and deleted after a second click; corpora with their files, retrieval,
// a forced delete, and a bulk upload whose progress arrives while the call runs.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { Collection, RagCorpus } from '../../generated/commands';
import type { RouteInfo } from '../../routes';
import {
  NativeStandIn, button, click, find, keyStatus, mount, root, settle, show, type, unmount,
} from '../../test_support/page_harness';
import { commonFolder } from './commands';
import { CollectionsView } from './page';

const info = { path: '/collections', title: 'Collections', section: 'Manage', holds: '', page: () => null } as RouteInfo;
let native: NativeStandIn;
let collections: Collection[];
let corpora: RagCorpus[];
let ingestAddress: string | null;

const collection = (id: string, name: string): Collection => ({
  id, name, description: null, documentCount: null, owner: null, createdAt: null,
});
const corpus = (id: string): RagCorpus => ({
  id, name: `projects/p/ragCorpora/${id}`, displayName: `Corpus ${id}`, description: null, ragFilesCount: 2, createTime: null,
});

async function pick(selector: string, name: string, text: string) {
  const input = find<HTMLInputElement>(selector);
  Object.defineProperty(input, 'files', { value: [new File([text], name)], configurable: true });
  input.dispatchEvent(new Event('change', { bubbles: true }));
  await settle();
}

beforeEach(() => {
  native = new NativeStandIn();
  collections = [collection('c1', 'Docs')];
  corpora = [corpus('k1')];
  ingestAddress = 'https://ingest.example.run.app';
  native.answers
    .set('get_api_key_status', () => keyStatus({ xai: true }))
    .set('collections_list', () => collections)
    .set('collections_create', (args) => {
      collections = [...collections, collection('c2', args.name)];
      return collections[1];
    })
    .set('collections_delete', (args) => {
      collections = collections.filter((c) => c.id !== args.collectionId);
      return `Collection ${args.collectionId} deleted successfully.`;
    })
    .set('collections_documents', () => [{
      fileId: 'f1', name: 'notes.md', sizeBytes: 6, contentType: 'text/markdown', processingStatus: 'done',
      documentStatus: 'ready', indexed: true, createdAt: null,
    }])
    .set('collections_upload', (args) => ({ fileId: 'f9', filename: args.filename, bytes: 6 }))
    .set('collections_search', () => [{ content: 'the answer', score: 0.5, fileId: 'f1', collectionId: 'c1', metadata: null }])
    .set('rag_list_corpora', () => corpora)
    .set('rag_create_corpus', () => ({ name: 'op/1' }))
    .set('rag_delete_corpus', (args) => {
      corpora = corpora.filter((c) => c.id !== args.corpusId);
      return `Corpus ${args.corpusId} deleted successfully.`;
    })
    .set('rag_list_files', () => [{ id: 'rf1', name: 'n', displayName: 'guide.md', description: null, sizeBytes: 5, createTime: null }])
    .set('rag_delete_file', (args) => `File ${args.fileId} deleted from corpus ${args.corpusId}.`)
    .set('rag_upload_file', (args) => ({ id: 'rf2', name: 'n', displayName: args.filename, description: null, sizeBytes: null, createTime: null }))
    .set('rag_retrieve', () => [{ text: 'retrieved text', score: 0.9, sourceUri: null, sourceName: 'a.md' }])
    .set('rag_get_ingest_address', () => ingestAddress)
    .set('rag_set_ingest_address', (args) => {
      ingestAddress = args.address.trim() === '' ? null : args.address.trim();
      return null;
    })
    .set('rag_bulk_upload', () => {
      native.emit('rag-bulk-progress', { type: 'progress', file: 'a/b.md', index: 1, total: 2, uploaded: 1, errors: 0,
        skipped: null, message: null, rate: 2.5 });
      native.emit('rag-bulk-progress', { type: 'done', file: null, index: null, total: 2, uploaded: 2, errors: 0,
        skipped: 0, message: 'finished', rate: null });
      return null;
    });
  mount(native);
});

afterEach(unmount);

describe('collections', () => {
  it('without a key for them says which it needs and sends no request', async () => {
    const cases: [string, Parameters<typeof keyStatus>[0], boolean][] = [
      ['no keys at all', {}, false],
      ['a Trellion AI key with its switch off', { trellion: true }, false],
      ['an OpenAI key only', { openai: true }, false],
      ['the maker\'s service switched on', { trellion: true, use_trellion: true }, true],
      ['an xAI management key', { xai_management: true }, true],
    ];
    for (const [name, held, opens] of cases) {
      native.calls = [];
      native.answers.set('get_api_key_status', () => keyStatus(held));
      await show(<CollectionsView info={info} />);
      const line = root.querySelector('[data-key-needed]');
      expect(line?.textContent ?? null, name).toBe(
        opens ? null : 'Collections need an xAI key (or an xAI management key): add it in Settings → API keys.');
      expect(native.sent('collections_list').length, name).toBe(opens ? 1 : 0);
      expect(root.querySelector('.error'), name).toBeNull();
      unmount();
      mount(native);
    }
  });


  it('creates, lists documents, uploads a picked file, searches and deletes after confirming', async () => {
    await show(<CollectionsView info={info} />);
    expect(find('[data-collection="c1"] .collection-name').textContent).toBe('Docs');

    await type('#collection-name', 'Notes');
    await click(button('Create collection'));
    expect(native.sent('collections_create')).toEqual([{ name: 'Notes' }]);
    expect(root.querySelector('[data-collection="c2"]')).not.toBeNull();

    await click(button('Documents', find('[data-collection="c1"]')));
    expect(native.sent('collections_documents')).toEqual([{ collectionId: 'c1' }]);
    expect(find('[data-document="f1"]').textContent).toContain('notes.md');

    await pick('#upload-file', 'notes.md', 'héllo');
    await click(button('Upload'));
    expect(native.sent('collections_upload')).toEqual([{ collectionId: 'c1', filename: 'notes.md', content: 'héllo' }]);
    expect(find('[data-uploaded]').textContent).toBe('Uploaded notes.md as f9 (6 bytes)');

    find<HTMLInputElement>('#search-c1').click();
    find<HTMLInputElement>('#search-c2').click();
    await type('#collection-query', 'what is it');
    await click(button('Search'));
    expect(native.sent('collections_search')).toEqual([{ collectionIds: ['c1', 'c2'], query: 'what is it', maxResults: null }]);
    expect(find('[data-hit="0"]').textContent).toContain('the answer');
    await type('#collection-max', '3');
    await click(button('Search'));
    expect(native.sent('collections_search')[1].maxResults).toBe(3);

    await click(button('Delete', find('[data-collection="c2"]')));
    expect(native.sent('collections_delete')).toEqual([]);
    expect(find('[data-collection="c2"]').textContent).toContain('Delete this collection?');
    await click(button('Delete', find('[data-collection="c2"] .confirm')));
    expect(native.sent('collections_delete')).toEqual([{ collectionId: 'c2' }]);
    expect(root.querySelector('[data-collection="c2"]')).toBeNull();
  });

  it('shows a failed command its text', async () => {
    native.answers.set('collections_list', () => Promise.reject('XAI_MANAGEMENT_KEY (or XAI_API_KEY) not available'));
    await show(<CollectionsView info={info} />);
    expect(find('[data-panel="collections"]').textContent).toContain('XAI_MANAGEMENT_KEY (or XAI_API_KEY) not available');
  });
});

describe('corpora', () => {
  const openTab = async () => {
    await show(<CollectionsView info={info} />);
    await click([...root.querySelectorAll<HTMLElement>('[role="tab"]')].find((b) => b.textContent === 'Corpora')!);
  };

  it('creates, lists files, uploads, retrieves and deletes with force after confirming', async () => {
    await openTab();
    expect(find('[data-corpus="k1"]').textContent).toContain('Corpus k1');
    await type('#corpus-name', 'Handbook');
    await click(button('Create corpus'));
    expect(native.sent('rag_create_corpus')).toEqual([{ displayName: 'Handbook', description: null }]);

    await click(button('Files', find('[data-corpus="k1"]')));
    expect(find('[data-rag-file="rf1"]').textContent).toContain('guide.md');
    await click(button('Delete', find('[data-rag-file="rf1"]')));
    expect(native.sent('rag_delete_file')).toEqual([{ corpusId: 'k1', fileId: 'rf1' }]);

    await type('#corpus-chunk-size', '256');
    await pick('#corpus-file', 'guide.md', 'text');
    await click(button('Upload file'));
    expect(native.sent('rag_upload_file')).toEqual([
      { corpusId: 'k1', filename: 'guide.md', content: 'text', chunkSize: 256, chunkOverlap: null }]);

    await type('#corpus-query', 'how?');
    await click(button('Retrieve'));
    expect(native.sent('rag_retrieve')).toEqual([{ corpusId: 'k1', query: 'how?', topK: null, similarityThreshold: null }]);
    expect(find('[data-context="0"]').textContent).toContain('retrieved text');

    await click(button('Delete', find('[data-corpus="k1"]')));
    find<HTMLInputElement>('#corpus-force').click();
    await settle();
    await click(button('Delete', find('[data-corpus="k1"] .confirm')));
    expect(native.sent('rag_delete_corpus')).toEqual([{ corpusId: 'k1', force: true }]);
    expect(root.querySelector('[data-corpus="k1"]')).toBeNull();
  });

  it('bulk uploads the chosen files under their common folder and shows each progress record', async () => {
    native.invoke = (async (cmd: string, args: Record<string, unknown> = {}) => {
      native.calls.push({ cmd, args });
      if (cmd === 'plugin:dialog|open') return ['/data/docs/a/b.md', '/data/docs/c.md'];
      return native.answers.get(cmd)?.(args) ?? null;
    }) as typeof native.invoke;
    mount(native);
    await openTab();
    await click(button('Choose files…'));
    expect(native.calls.find((c) => c.cmd === 'plugin:dialog|open')?.args).toEqual({ multiple: true, title: 'Files to upload' });
    expect(find('[data-bulk-picked]').textContent).toBe('2 files under /data/docs');
    await click(button('Bulk upload'));
    expect(native.sent('rag_bulk_upload')).toEqual([{
      corpusId: 'k1', filePaths: ['/data/docs/a/b.md', '/data/docs/c.md'], baseDir: '/data/docs', chunkSize: null,
      chunkOverlap: null }]);
    const lines = [...find('[data-bulk-progress]').querySelectorAll('li')].map((li) => li.textContent);
    expect(lines).toEqual(['progress · a/b.md · 1/2 · 1 uploaded · 0 errors · 2.5/s',
      'done · 2 files · 2 uploaded · 0 errors · 0 skipped · finished']);
    expect(root.querySelector('[data-bulk-done]')).not.toBeNull();
  });

  it('sets the ingestion service address the bulk upload goes to, and says when none is set', async () => {
    ingestAddress = null;
    await openTab();
    expect(find('[data-ingest-missing]').textContent).toBe('Bulk upload needs the address of your ingestion service.');
    await type('#corpus-ingest-address', 'https://ingest.example.run.app');
    await click(button('Save address'));
    expect(native.sent('rag_set_ingest_address')).toEqual([{ address: 'https://ingest.example.run.app' }]);
    expect(root.querySelector('[data-ingest-missing]')).toBeNull();
    expect(find<HTMLInputElement>('#corpus-ingest-address').value).toBe('https://ingest.example.run.app');
  });

  it('finds the common folder', () => {
    expect(commonFolder(['/a/b/c.md', '/a/b/d/e.md'])).toBe('/a/b');
    expect(commonFolder(['/a/x.md', '/b/y.md'])).toBe('/');
    expect(commonFolder(['/a/b/c.md'])).toBe('/a/b');
    expect(commonFolder([])).toBe('');
  });
});
