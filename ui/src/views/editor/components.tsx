// The component library beside the editor: user-interface components kept in the database,
// found by a word of their name or description or by a tag. Code is shown as text, never run.

import { useCallback, useState } from 'preact/hooks';

import { invoke } from '../../bridge';
import { ConfirmDelete } from '../../controls/confirm_delete';
import { ErrorText } from '../../controls/error_text';
import { TextBlock } from '../../controls/text_block';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import type { SaveComponentRequest } from '../../generated/commands';

// A row of the table `component`, as the database renders it.
export type ComponentRow = {
  id: string;
  name: string;
  description?: string;
  code: string;
  prompt?: string;
  variant_label?: string;
  tags?: string[] | null;
  created_at?: string;
};

type Filter = { search: string } | { tag: string } | null;

export const componentCommands = {
  list: (filter: Filter) =>
    invoke('component_library_list', filter ?? {}) as Promise<ComponentRow[]>,
  save: (req: SaveComponentRequest) => invoke('component_library_save', { req }) as Promise<ComponentRow>,
  get: (id: string) => invoke('component_library_get', { id }) as Promise<ComponentRow>,
  remove: (id: string) => invoke('component_library_delete', { id }),
};

export function tagsOf(text: string): string[] {
  return text
    .split(',')
    .map((tag) => tag.trim())
    .filter((tag) => tag !== '');
}

const BLANK = { name: '', description: '', code: '', prompt: '', variantLabel: '', tags: '' };

function ComponentForm(props: { onSaved: (row: ComponentRow) => void; onCancel: () => void }) {
  const [draft, setDraft] = useState(BLANK);
  const action = useAction();
  const update = (change: Partial<typeof BLANK>) => {
    action.setError(null);
    setDraft((current) => ({ ...current, ...change }));
  };
  const ready = draft.name.trim() !== '' && draft.code.trim() !== '';
  const save = () =>
    action.run(async () => {
      props.onSaved(
        await componentCommands.save({
          name: draft.name.trim(),
          description: draft.description,
          code: draft.code,
          prompt: draft.prompt,
          variantLabel: draft.variantLabel,
          tags: tagsOf(draft.tags),
        }),
      );
    });
  return (
    <div class="form" data-panel="component-form">
      <h3>New component</h3>
      <TextField id="component-name" label="Name" value={draft.name} onInput={(name) => update({ name })} />
      <TextField
        id="component-description"
        label="Description"
        value={draft.description}
        onInput={(description) => update({ description })}
      />
      <TextField
        id="component-variant"
        label="Variant"
        value={draft.variantLabel}
        onInput={(variantLabel) => update({ variantLabel })}
      />
      <TextField
        id="component-tags"
        label="Tags"
        placeholder="comma, separated"
        value={draft.tags}
        onInput={(tags) => update({ tags })}
      />
      <TextBlock id="component-prompt" label="Prompt" rows={2} value={draft.prompt} onInput={(prompt) => update({ prompt })} />
      <TextBlock id="component-code" label="Code" rows={8} value={draft.code} onInput={(code) => update({ code })} />
      {!ready && <p class="hint">A component needs a name and its code.</p>}
      <ErrorText text={action.error} />
      <div class="row">
        <button class="primary" disabled={action.busy || !ready} onClick={() => void save()}>
          Save
        </button>
        <button disabled={action.busy} onClick={props.onCancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}

export function ComponentsPanel() {
  const [text, setText] = useState('');
  const [by, setBy] = useState<'text' | 'tag'>('text');
  const [filter, setFilter] = useState<Filter>(null);
  const load = useCallback(() => componentCommands.list(filter), [filter]);
  const rows = useLoaded(load);
  const [adding, setAdding] = useState(false);
  // The entry opened, as the library holds it now.
  const [opened, setOpened] = useState<ComponentRow | null>(null);
  const open = opened?.id ?? null;
  const toggle = (id: string) =>
    open === id ? setOpened(null) : void action.run(async () => setOpened(await componentCommands.get(id)));
  const [confirming, setConfirming] = useState<string | null>(null);
  const action = useAction();

  const search = () => {
    const given = text.trim();
    setFilter(given === '' ? null : by === 'tag' ? { tag: given } : { search: text });
  };
  const remove = (id: string) =>
    action.run(async () => {
      await componentCommands.remove(id);
      setConfirming(null);
      await rows.reload();
    });

  return (
    <fieldset class="panel" data-panel="components">
      <legend>Components</legend>
      <div class="row spread">
        <p class="hint">Interface components you keep for reuse, stored in the database.</p>
        <button class="primary" onClick={() => setAdding(true)}>
          New component
        </button>
      </div>
      {adding && (
        <ComponentForm
          onSaved={() => {
            setAdding(false);
            void rows.reload();
          }}
          onCancel={() => setAdding(false)}
        />
      )}
      <form
        class="row component-search"
        onSubmit={(event) => {
          event.preventDefault();
          search();
        }}
      >
        <input
          id="component-search"
          type="search"
          aria-label="Search components"
          placeholder={by === 'tag' ? 'Tag' : 'Search name or description'}
          value={text}
          onInput={(event) => setText((event.target as HTMLInputElement).value)}
        />
        <select
          id="component-search-by"
          aria-label="Search by"
          value={by}
          onChange={(event) => setBy((event.target as HTMLSelectElement).value as 'text' | 'tag')}
        >
          <option value="text">Text</option>
          <option value="tag">Tag</option>
        </select>
        <button type="submit">Search</button>
      </form>
      <ErrorText text={action.error ?? rows.error} />
      {rows.value === null ? (
        !rows.error && <p class="muted">Reading the components…</p>
      ) : rows.value.length === 0 ? (
        <p class="muted">{filter ? 'No component matches.' : 'No components yet.'}</p>
      ) : (
        <ul class="profile-list component-list">
          {rows.value.map((row) => (
            <li key={row.id} class="profile-row" data-component={row.id}>
              <div class="profile-text">
                <strong class="component-name">{row.name}</strong>
                {row.description && <span class="component-description">{row.description}</span>}
                {row.tags && row.tags.length > 0 && <span class="component-tags">{row.tags.join(', ')}</span>}
                {open === row.id && opened && (
                  <div class="component-entry" data-component-entry>
                    {opened.variant_label && <span class="muted">Variant: {opened.variant_label}</span>}
                    {opened.prompt && <p class="component-prompt">{opened.prompt}</p>}
                    <pre class="component-code">{opened.code}</pre>
                  </div>
                )}
              </div>
              {confirming === row.id ? (
                <ConfirmDelete
                  label={`Delete ${row.name}`}
                  question="Delete this component?"
                  busy={action.busy}
                  onDelete={() => void remove(row.id)}
                  onKeep={() => setConfirming(null)}
                />
              ) : (
                <div class="row">
                  <button disabled={action.busy} onClick={() => toggle(row.id)}>
                    {open === row.id ? 'Hide code' : 'Show code'}
                  </button>
                  <button disabled={action.busy} onClick={() => setConfirming(row.id)}>
                    Delete
                  </button>
                </div>
              )}
            </li>
          ))}
        </ul>
      )}
    </fieldset>
  );
}
