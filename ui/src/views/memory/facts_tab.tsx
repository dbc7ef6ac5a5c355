// The knowledge store's facts: the memory switch, search, listing by project and category,
// saving by hand and forgetting.

import { useCallback, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { count } from '../../controls/numbers';
import { Switch } from '../../controls/switch';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { listOf } from '../activity/commands';
import { Field } from '../activity/parts';
import { type FactSearchHit, type MemoryFact, memoryCommands } from './commands';
import { readableDate } from '../../controls/dates';

type Shown = { kind: 'list'; facts: MemoryFact[] } | { kind: 'search'; hits: FactSearchHit[] };

export function FactsTab() {
  const stats = useLoaded(memoryCommands.stats);
  // The switch shows the store's own flag, read by its command.
  const enabled = useLoaded(memoryCommands.enabled);
  const [filters, setFilters] = useState({ query: '', project: '', category: '' });
  const loadList = useCallback(() => memoryCommands.list('', ''), []);
  const initial = useLoaded(loadList);
  const [shown, setShown] = useState<Shown | null>(null);
  const [draft, setDraft] = useState({ category: 'fact', content: '', project: '', tags: '' });
  const acting = useAction();

  const list = () =>
    acting.run(async () => setShown({ kind: 'list', facts: await memoryCommands.list(filters.project, filters.category) }));
  const search = () =>
    acting.run(async () =>
      setShown({ kind: 'search', hits: await memoryCommands.search(filters.query, filters.project, filters.category) }),
    );
  const refresh = async () => {
    await stats.reload();
    if (shown?.kind === 'search') setShown({ kind: 'search', hits: await memoryCommands.search(filters.query, filters.project, filters.category) });
    else setShown({ kind: 'list', facts: await memoryCommands.list(filters.project, filters.category) });
  };
  const save = () =>
    acting.run(async () => {
      await memoryCommands.save(draft.category, draft.content, draft.project, listOf(draft.tags).join(', '));
      setDraft({ ...draft, content: '' });
      await refresh();
    });
  const forget = (id: string) =>
    acting.run(async () => {
      await memoryCommands.forget(id);
      await refresh();
    });
  const toggle = (on: boolean) =>
    acting.run(async () => {
      await memoryCommands.setEnabled(on);
      await Promise.all([enabled.reload(), stats.reload()]);
    });

  const rows: (MemoryFact | FactSearchHit)[] =
    shown === null ? (initial.value ?? []) : shown.kind === 'list' ? shown.facts : shown.hits;

  return (
    <div data-tab="facts">
      <ErrorText text={stats.error ?? enabled.error ?? initial.error} />
      {enabled.value !== null && (
        <Switch label="Memory" checked={enabled.value} disabled={acting.busy} onChange={(on) => void toggle(on)} />
      )}
      {stats.value && (
        <>
          <dl class="totals" data-totals="knowledge">
            <div>
              <dt>Facts</dt>
              <dd>{count(stats.value.factCount)}</dd>
            </div>
            <div>
              <dt>Conversations</dt>
              <dd>{count(stats.value.conversationCount)}</dd>
            </div>
            <div>
              <dt>Messages</dt>
              <dd>{count(stats.value.messageCount)}</dd>
            </div>
          </dl>
        </>
      )}
      <fieldset class="panel" data-panel="fact-filters">
        <legend>Find facts</legend>
        <Field id="fact-query" label="Words" value={filters.query} onInput={(query) => setFilters({ ...filters, query })} />
        <Field id="fact-project" label="Project" value={filters.project} onInput={(project) => setFilters({ ...filters, project })} />
        <Field id="fact-category" label="Category" value={filters.category} onInput={(category) => setFilters({ ...filters, category })} />
        <div class="row">
          <button onClick={() => void search()} disabled={acting.busy}>
            Search
          </button>
          <button onClick={() => void list()} disabled={acting.busy}>
            List
          </button>
        </div>
      </fieldset>
      <ErrorText text={acting.error} />
      <fieldset class="panel" data-panel="facts">
        <legend>{shown?.kind === 'search' ? 'Matching facts' : 'Facts'}</legend>
        {rows.length === 0 ? (
          <p class="muted">No facts.</p>
        ) : (
          <table class="usage-table" data-rows="facts">
            <thead>
              <tr>
                <th scope="col">Fact</th>
                <th scope="col">Category</th>
                <th scope="col">Project</th>
                <th scope="col">Tags</th>
                <th scope="col">Saved</th>
                <th scope="col" />
              </tr>
            </thead>
            <tbody>
              {rows.map((fact) => (
                <tr key={fact.id} data-fact={fact.id}>
                  <td class="fact-content">{fact.content}</td>
                  <td>{fact.category}</td>
                  <td>{fact.project ?? ''}</td>
                  <td>{fact.tags ?? ''}</td>
                  <td>{readableDate(fact.created_at)}</td>
                  <td>
                    <button data-forget={fact.id} onClick={() => void forget(fact.id)} disabled={acting.busy}>
                      Forget
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </fieldset>
      <fieldset class="panel" data-panel="save-fact">
        <legend>Save a fact</legend>
        <Field id="new-fact-category" label="Category" value={draft.category} onInput={(category) => setDraft({ ...draft, category })} />
        <Field id="new-fact-content" label="Fact" value={draft.content} onInput={(content) => setDraft({ ...draft, content })} />
        <Field id="new-fact-project" label="Project" value={draft.project} onInput={(project) => setDraft({ ...draft, project })} />
        <Field id="new-fact-tags" label="Tags" placeholder="comma separated" value={draft.tags} onInput={(tags) => setDraft({ ...draft, tags })} />
        <div class="row">
          <button onClick={() => void save()} disabled={acting.busy || draft.content.trim() === '' || draft.category.trim() === ''}>
            Save fact
          </button>
        </div>
      </fieldset>
    </div>
  );
}
