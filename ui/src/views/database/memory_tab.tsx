// The agents' long-term memory in the store: figures, search, and one fact with its related
// facts, sessions and projects.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { count } from '../../controls/numbers';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { type SurrealFactDetail, cell, databaseCommands, nested } from './commands';
import { RowsTable } from './rows_table';
import { Field } from '../activity/parts';

export function MemoryTab() {
  const stats = useLoaded(databaseCommands.memoryStats);
  const [form, setForm] = useState({ query: '', category: '', scope: '' });
  const [found, setFound] = useState<unknown[] | null>(null);
  const [detail, setDetail] = useState<SurrealFactDetail | null>(null);
  const acting = useAction();

  const search = () =>
    acting.run(async () => {
      setFound(await databaseCommands.memorySearch(form.query, form.category || null, form.scope || null));
    });
  const open = (row: unknown) =>
    acting.run(async () => {
      setDetail(await databaseCommands.factDetail(cell(row, 'id')));
    });
  const factAction = { label: 'Details', key: 'id', run: (row: unknown) => void open(row) };

  return (
    <div data-tab="memory">
      <ErrorText text={stats.error} />
      {stats.value && (
        <dl class="totals" data-totals="memory">
          <div>
            <dt>Facts</dt>
            <dd>{count(stats.value.totalFacts)}</dd>
          </div>
          <div>
            <dt>Sessions</dt>
            <dd>{count(stats.value.sessions)}</dd>
          </div>
          <div>
            <dt>Projects</dt>
            <dd>{count(stats.value.projects)}</dd>
          </div>
          <div>
            <dt>Relations</dt>
            <dd>{count(stats.value.relations)}</dd>
          </div>
        </dl>
      )}
      <fieldset class="panel" data-panel="memory-search">
        <legend>Search</legend>
        <Field id="memory-query" label="Words" value={form.query} onInput={(query) => setForm({ ...form, query })} />
        <Field id="memory-category" label="Category" value={form.category} onInput={(category) => setForm({ ...form, category })} />
        <Field id="memory-scope" label="Scope" placeholder="all" value={form.scope} onInput={(scope) => setForm({ ...form, scope })} />
        <div class="row">
          <button onClick={() => void search()} disabled={acting.busy}>
            Search
          </button>
        </div>
        <ErrorText text={acting.error} />
        {found && (
          <RowsTable name="memory-found" rows={found} columns={['content', 'category', 'scope', 'created_at']} empty="No facts match." action={factAction} />
        )}
      </fieldset>
      {stats.value && !found && (
        <fieldset class="panel" data-panel="memory-recent">
          <legend>Newest facts</legend>
          <RowsTable name="memory-recent" rows={stats.value.recentFacts} columns={['content', 'category', 'scope', 'created_at']} empty="No facts." action={factAction} />
        </fieldset>
      )}
      {detail && (
        <fieldset class="panel" data-panel="fact-detail">
          <legend>Fact</legend>
          {detail.fact === null ? (
            <p class="muted">No such fact.</p>
          ) : (
            <dl class="fact-fields">
              {['id', 'content', 'category', 'scope', 'tags', 'confidence', 'active', 'created_at'].map((key) => (
                <div key={key}>
                  <dt>{key}</dt>
                  <dd>{cell(detail.fact, key)}</dd>
                </div>
              ))}
            </dl>
          )}
          <h2 class="subhead">Related facts</h2>
          <RowsTable name="fact-related" rows={detail.related} columns={['content', 'category', 'created_at']} empty="No related facts." action={factAction} />
          <h2 class="subhead">Sessions</h2>
          <RowsTable name="fact-sessions" rows={nested(detail.sessions, 'sessions')} empty="No sessions." />
          <h2 class="subhead">Projects</h2>
          <RowsTable name="fact-projects" rows={nested(detail.projects, 'projects')} empty="No projects." />
        </fieldset>
      )}
    </div>
  );
}
