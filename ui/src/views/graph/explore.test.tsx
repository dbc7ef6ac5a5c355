// @vitest-environment happy-dom
// The Code Graph page's search, function panel, statistics and embedding against a stand-in for
// the native graph commands.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { NativeStandIn, button, click, find, mount, root, settle, show, type, unmount } from '../../test_support/page_harness';
import { EMBED_IDLE, foldEmbed } from './embed_progress';
import { EmbedPanel } from './embed_panel';
import { ExplorePanel } from './explore_panel';
import { StatsPanel } from './stats_panel';

let native: NativeStandIn;

beforeEach(() => {
  native = new NativeStandIn();
  mount(native);
});

afterEach(unmount);

const parse = { id: 'code_function:p', name: 'parseFile', file: 'a.go', line_start: 3, line_end: 9, code: 'func parseFile() {}' };
const main = { id: 'code_function:m', name: 'main', file: 'main.go', line_start: 1, line_end: 4 };
const read = { id: 'code_function:r', name: 'readAll', file: 'a.go', line_start: 11, line_end: 12 };

describe('graph explorer', () => {
  it('searches by name, opens a function with its callees and code, then its callers and file', async () => {
    native.answers.set('graph_search', () => [{ ...parse, relevance: 1.5 }] as never);
    native.answers.set('graph_context', () =>
      ({ function: parse, calls: [{ depth: 1, functions: [read] }, { depth: 2, functions: [] }], callers: [main], depth: 3 }) as never);
    native.answers.set('graph_callers', () => [main] as never);
    native.answers.set('graph_file', () => ({ file: { path: 'a.go', line_count: 12 }, functions: [parse, read] }) as never);
    await show(<ExplorePanel projects={['demo', 'other']} />);

    await type('#graph-search-query', 'parse');
    await click(button('Search'));
    expect(native.sent('graph_search')).toEqual([{ namespace: 'demo', query: 'parse' }]);
    expect(find('[data-function="parseFile"]').textContent).toContain('a.go:3-9 · relevance 1.50');

    await click(button('parseFile'));
    expect(native.sent('graph_context')).toEqual([{ namespace: 'demo', functionId: 'code_function:p', depth: 3 }]);
    expect(find('[data-graph-callees]').textContent).toContain('Level 1readAll');
    expect(find('[data-graph-code]').textContent).toBe('func parseFile() {}');

    await click(button('Callers'));
    expect(native.sent('graph_callers')).toEqual([{ namespace: 'demo', functionId: 'code_function:p' }]);
    expect(find('[data-graph-callers]').textContent).toContain('main');

    await click(button('File'));
    expect(native.sent('graph_file')).toEqual([{ namespace: 'demo', filePath: 'a.go' }]);
    expect(find('[data-graph-file]').textContent).toContain('a.go (12 lines)');
  });

  it('searches by meaning in the chosen project and across projects, and shows errors', async () => {
    native.answers.set('graph_semantic_search', () => [{ ...read, score: 0.5 }] as never);
    native.answers.set('graph_search_all', () => [{ ...main, _project: 'other' }] as never);
    await show(<ExplorePanel projects={['demo', 'other']} />);
    await type('#graph-search-project', 'other');
    await type('#graph-search-query', 'reads input');
    await type('#graph-search-mode', 'meaning');
    await click(button('Search'));
    expect(native.sent('graph_semantic_search')).toEqual([{ namespace: 'other', query: 'reads input' }]);
    expect(root.textContent).toContain('score 0.500');

    await type('#graph-search-mode', 'all');
    await click(button('Search'));
    expect(native.sent('graph_search_all')).toEqual([{ query: 'reads input' }]);
    expect(find('[data-function="main"]').textContent).toContain('· other');

    native.answers.set('graph_semantic_search', () => Promise.reject('Embedding failed: no backend'));
    await type('#graph-search-mode', 'meaning');
    await click(button('Search'));
    expect(root.textContent).toContain('Embedding failed: no backend');
  });
});

describe('graph navigation depth', () => {
  it('expands the callees to the chosen number of levels', async () => {
    native.answers.set('graph_search', () => [parse] as never);
    native.answers.set('graph_context', () => ({ function: parse, calls: [{ depth: 1, functions: [read] }], callers: [], depth: 3 }) as never);
    native.answers.set('graph_expand', () =>
      ({ start: parse, hops: [{ depth: 1, functions: [read] }, { depth: 2, functions: [] }, { depth: 3, functions: [] }, { depth: 4, functions: [main] }], depth: 4 }) as never);
    await show(<ExplorePanel projects={['demo']} />);
    await type('#graph-search-query', 'parse');
    await click(button('Search'));
    await click(button('parseFile'));
    await type('#graph-expand-depth', '4');
    await click(button('Expand'));
    expect(native.sent('graph_expand')).toEqual([{ namespace: 'demo', functionId: 'code_function:p', depth: 4 }]);
    expect(find('[data-graph-callees]').textContent).toContain('Level 4main');
  });
});

describe('graph statistics', () => {
  it('shows one project and all projects', async () => {
    const dashboard = {
      stats: { functions: 12, files: 2, call_edges: 4, containment_edges: 12 },
      languages: [{ language: 'go', count: 11 }],
      top_files: [{ file: 'one.go', fn_count: 11 }],
      size_distribution: { small: 9, medium: 1, large: 1, huge: 1 },
      most_called: [{ name: 'Huge', file: 'one.go', language: 'go', caller_count: 3 }],
      highest_fanout: [],
      embedding_coverage: { total: 12, embedded: 0 },
    };
    native.answers.set('graph_dashboard', () => dashboard as never);
    native.answers.set('graph_dashboard_all', () =>
      ({ ...dashboard, projects: [{ name: 'p1', path: '/p1', stats: null }] }) as never);
    await show(<StatsPanel projects={['p1']} />);
    await click(button('Show'));
    expect(native.sent('graph_dashboard')).toEqual([{ namespace: 'p1' }]);
    expect(find('[data-graph-stats]').textContent).toBe('12 functions in 2 files, 4 call edges, 12 containment edges');
    expect(root.textContent).toContain('Huge (one.go) 3');
    expect(root.textContent).toContain('9 small, 1 medium, 1 large, 1 huge');

    await type('#graph-dashboard-scope', '*');
    await click(button('Show'));
    expect(native.sent('graph_dashboard_all')).toHaveLength(1);
    expect(root.querySelector('tbody')?.textContent).toBe('p1——');
  });
});

describe('graph counts', () => {
  const countRows = () => [...root.querySelectorAll('[data-graph-counts] tbody tr')].map((r) => r.textContent);

  it('counts the chosen project alone, then every project with one unreadable and the totals', async () => {
    native.answers.set('graph_stats', () => ({ functions: 3, files: 1, call_edges: 2, containment_edges: 3 }) as never);
    native.answers.set('graph_stats_all', () =>
      ({
        totals: { functions: 7, files: 2, call_edges: 5, containment_edges: 7 },
        projects: [
          { name: 'demo', path: '/src/demo', stats: { functions: 7, files: 2, call_edges: 5, containment_edges: 7 } },
          { name: 'broken', path: '', stats: null },
        ],
      }) as never);
    await show(<StatsPanel projects={['demo', 'broken']} />);
    await type('#graph-dashboard-scope', 'broken');
    await click(button('Counts'));
    expect(native.sent('graph_stats')).toEqual([{ namespace: 'broken' }]);
    expect(native.sent('graph_stats_all')).toEqual([]);
    expect(countRows()).toEqual(['broken3123']);

    await type('#graph-dashboard-scope', '*');
    await click(button('Counts'));
    expect(native.sent('graph_stats_all')).toEqual([{}]);
    expect(countRows()).toEqual(['demo7257', 'brokencounts unreadable', 'All7257']);
  });
});

describe('graph embedding', () => {
  it('embeds with live phases, then imports a file offered', async () => {
    native.answers.set('graph_embedding_status', () => ({ backend: 'http', coverage: { total: 25, embedded: 0 } }) as never);
    native.answers.set('list_available_embeddings', () => [['chunks', '/x/.embeddings/chunks.jsonl', 2048]] as never);
    let finish: (value: never) => void = () => {};
    native.answers.set('graph_embed', () => new Promise((resolve) => (finish = resolve)));
    native.answers.set('graph_import_embeddings', () => ({ matched: 0, unmatched: 3, written: 0, errors: 0,
      message: 'No functions matched to chunks. Check file path alignment.' }) as never);
    await show(<EmbedPanel projects={['demo']} />);
    await click(button('Status'));
    expect(find('[data-graph-coverage]').textContent).toBe('0 of 25 functions embedded · backend: http');

    await click(button('Embed functions'));
    expect(native.sent('graph_embed')).toEqual([{ namespace: 'demo' }]);
    native.emit('graph-embed-progress', { phase: 'preparing', total_to_embed: 25, message: 'x' });
    native.emit('graph-embed-progress', { phase: 'generating', batch: 1, total_generated: 10, total_to_embed: 25 });
    native.emit('graph-embed-progress', { phase: 'writing', write_batch: 1, batch_size: 10, total_written: 10, total_to_embed: 25 });
    await settle();
    expect(find('[data-graph-embed-phase]').textContent).toBe('Writing: 10 of 25 stored');
    expect(find<HTMLProgressElement>('[data-graph-embed-status] progress').value).toBe(10);
    native.emit('graph-embed-progress', { phase: 'indexing', total_written: 25, total_to_embed: 25 });
    native.emit('graph-embed-progress', { phase: 'complete', total_written: 25, total_errors: 0, elapsed_ms: 40 });
    finish({ total_embedded: 25, errors: 0 } as never);
    await settle();
    expect(find('[data-graph-embed-phase]').textContent).toBe('Complete: 25 stored, 0 errors in 40 ms');
    expect(find('[data-graph-embed-result]').textContent).toBe('Embedded 25 functions (0 errors).');

    await click(button('Import'));
    expect(native.sent('graph_import_embeddings')).toEqual([{ namespace: 'demo', jsonlPath: '/x/.embeddings/chunks.jsonl' }]);
    expect(find('[data-graph-embed-result]').textContent).toBe('No functions matched to chunks. Check file path alignment.');
  });

  it('says no backend is running instead of embedding when none is', async () => {
    native.answers.set('graph_embedding_status', () => ({ backend: 'unavailable', coverage: { total: 25, embedded: 0 } }) as never);
    native.answers.set('graph_embed', () => ({ total_embedded: 0, errors: 25 }) as never);
    await show(<EmbedPanel projects={['demo']} />);
    await click(button('Embed functions'));
    expect(native.sent('graph_embed')).toEqual([]);
    expect(find('[data-graph-embed-result]').textContent).toContain('No embedding backend is running');
    expect(find('[data-graph-coverage]').textContent).toBe('0 of 25 functions embedded · no embedding backend is running');
  });

  it('folds the import phases', () => {
    let view = EMBED_IDLE;
    for (const event of [
      { phase: 'loading' },
      { phase: 'loaded', total_chunks: 5, files: 2 },
      { phase: 'matching', total_functions: 7 },
      { phase: 'matched', matched: 4, unmatched: 3 },
      { phase: 'writing', total: 4 },
    ]) view = foldEmbed(view, event);
    expect(view).toEqual({ phase: 'writing', done: 0, total: 4, text: 'Writing 4 embeddings…' });
    view = foldEmbed(view, { phase: 'complete', written: 4, errors: 0, elapsed_ms: 9 });
    expect(view.text).toBe('Complete: 4 stored, 0 errors in 9 ms');
    expect(view.done).toBe(4);
  });
});
