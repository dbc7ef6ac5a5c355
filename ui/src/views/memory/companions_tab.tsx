// The agents' long-term memory as companions keep it: a companion's facts, saving one, searching
// every scope, and the store's figures.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { listOf } from '../activity/commands';
import { Field } from '../activity/parts';
import { type CompanionMemoryEntry, memoryCommands } from './commands';
import { readableDate } from '../../controls/dates';

function Entries({ name, entries }: { name: string; entries: CompanionMemoryEntry[] }) {
  if (entries.length === 0) return <p class="muted">No memories.</p>;
  return (
    <ul class="memory-entries" data-entries={name}>
      {entries.map((entry, index) => (
        <li key={index}>
          <span>{entry.content}</span>
          <span class="muted">
            {' '}
            {entry.scope}
            {entry.tags.length > 0 && ` · ${entry.tags.join(', ')}`}
            {entry.ts && ` · ${readableDate(entry.ts)}`}
          </span>
        </li>
      ))}
    </ul>
  );
}

export function CompanionsTab() {
  const stats = useLoaded(memoryCommands.agentStats);
  const [companion, setCompanion] = useState('');
  const [draft, setDraft] = useState({ content: '', tags: '' });
  const [loaded, setLoaded] = useState<CompanionMemoryEntry[] | null>(null);
  const [search, setSearch] = useState({ query: '', scope: '' });
  const [found, setFound] = useState<CompanionMemoryEntry[] | null>(null);
  const [saved, setSaved] = useState<string | null>(null);
  const acting = useAction();

  const load = () => acting.run(async () => setLoaded(await memoryCommands.companion(companion)));
  const save = () =>
    acting.run(async () => {
      setSaved(await memoryCommands.saveCompanion(companion, draft.content, listOf(draft.tags)));
      setDraft({ content: '', tags: '' });
      setLoaded(await memoryCommands.companion(companion));
      await stats.reload();
    });
  const find = () => acting.run(async () => setFound(await memoryCommands.searchAgent(search.query, search.scope)));

  return (
    <div data-tab="companions">
      <ErrorText text={stats.error ?? acting.error} />
      {stats.value && <pre class="text-block" data-agent-memory-stats>{stats.value}</pre>}
      <fieldset class="panel" data-panel="companion">
        <legend>Companion</legend>
        <Field id="companion-id" label="Companion id" value={companion} onInput={setCompanion} />
        <div class="row">
          <button onClick={() => void load()} disabled={acting.busy || companion === ''}>
            Load memories
          </button>
        </div>
        {loaded && <Entries name="companion" entries={loaded} />}
        <Field id="companion-content" label="New memory" value={draft.content} onInput={(content) => setDraft({ ...draft, content })} />
        <Field id="companion-tags" label="Tags" placeholder="comma separated" value={draft.tags} onInput={(tags) => setDraft({ ...draft, tags })} />
        <div class="row">
          <button onClick={() => void save()} disabled={acting.busy || companion === '' || draft.content.trim() === ''}>
            Save memory
          </button>
          {saved && <span class="muted" data-companion-saved>{saved}</span>}
        </div>
      </fieldset>
      <fieldset class="panel" data-panel="agent-memory-search">
        <legend>Search agent memories</legend>
        <Field id="agent-memory-query" label="Words" value={search.query} onInput={(query) => setSearch({ ...search, query })} />
        <Field id="agent-memory-scope" label="Scope" placeholder="all" value={search.scope} onInput={(scope) => setSearch({ ...search, scope })} />
        <div class="row">
          <button onClick={() => void find()} disabled={acting.busy}>
            Search
          </button>
        </div>
        {found && <Entries name="agent-search" entries={found} />}
      </fieldset>
    </div>
  );
}
