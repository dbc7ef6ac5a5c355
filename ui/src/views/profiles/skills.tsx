// The local skill library on the Roles & Skills page: reusable prompt recipes, one native file
// each, published on demand to the xAI collection "agent-skills-library". Search keeps skills holding every word (and, when tags are given, sharing one of them);
// the list follows skills an agent creates ("skills-changed").

import { useCallback, useEffect, useState } from 'preact/hooks';

import { invoke, listen } from '../../bridge';
import { ConfirmDelete } from '../../controls/confirm_delete';
import { ErrorText } from '../../controls/error_text';
import { TextBlock } from '../../controls/text_block';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import type { Skill } from '../../generated/commands';

export type { Skill } from '../../generated/commands';

// Sent by the native side when an agent created a skill.
export const SKILLS_CHANGED = 'skills-changed';

export const skillCommands = {
  list: () => invoke('list_skills'),
  search: (query: string, tags: string[] | null) => invoke('search_skills', { query, tags }),
  save: (skill: Skill) => invoke('save_skill', { skill }),
  remove: (id: string) => invoke('delete_skill', { id }),
  sync: () => invoke('sync_skills_to_collection'),
};

// Comma-separated tags, trimmed, no empty ones.
export function tagsOf(text: string): string[] {
  return text
    .split(',')
    .map((tag) => tag.trim())
    .filter((tag) => tag !== '');
}

// As the agent's tool names its skills: "skill-" and eight hexadecimal digits.
export function newSkillId(): string {
  return `skill-${crypto.randomUUID().slice(0, 8)}`;
}

type Draft = { name: string; description: string; tags: string; examplePrompt: string; snippet: string };

function draftOf(skill: Skill | null): Draft {
  return {
    name: skill?.name ?? '',
    description: skill?.description ?? '',
    tags: skill?.tags.join(', ') ?? '',
    examplePrompt: skill?.examplePrompt ?? '',
    snippet: skill?.systemPromptSnippet ?? '',
  };
}

function SkillForm(props: { base: Skill | null; onSaved: (skill: Skill) => void; onCancel: () => void }) {
  const { base } = props;
  const [draft, setDraft] = useState<Draft>(() => draftOf(base));
  const action = useAction();
  const update = (change: Partial<Draft>) => {
    action.setError(null);
    setDraft((current) => ({ ...current, ...change }));
  };
  const missing = !draft.name.trim() ? 'A skill needs a name.' : null;
  const save = () =>
    action.run(async () => {
      const now = Date.now();
      const skill: Skill = {
        id: base?.id ?? newSkillId(),
        name: draft.name.trim(),
        description: draft.description,
        tags: tagsOf(draft.tags),
        examplePrompt: draft.examplePrompt,
        systemPromptSnippet: draft.snippet.trim() ? draft.snippet : null,
        profileIds: base?.profileIds ?? [],
        createdAt: base?.createdAt ?? now,
        updatedAt: now,
      };
      props.onSaved(await skillCommands.save(skill));
    });
  return (
    <div class="form skill-form" data-panel="skill-form">
      <h3>{base ? `Edit “${base.name || base.id}”` : 'New skill'}</h3>
      <TextField id="skill-name" label="Name" value={draft.name} onInput={(name) => update({ name })} />
      <TextField
        id="skill-description"
        label="Description"
        placeholder="What the skill is for"
        value={draft.description}
        onInput={(description) => update({ description })}
      />
      <TextField
        id="skill-tags-field"
        label="Tags"
        placeholder="comma, separated"
        value={draft.tags}
        onInput={(tags) => update({ tags })}
      />
      <TextBlock
        id="skill-example"
        label="Example prompt"
        rows={3}
        value={draft.examplePrompt}
        onInput={(examplePrompt) => update({ examplePrompt })}
      />
      <TextBlock
        id="skill-snippet"
        label="System prompt snippet"
        rows={3}
        value={draft.snippet}
        onInput={(snippet) => update({ snippet })}
      />
      {missing && <p class="hint">{missing}</p>}
      <ErrorText text={action.error} />
      <div class="row">
        <button class="primary" disabled={action.busy || missing !== null} onClick={() => void save()}>
          Save
        </button>
        <button disabled={action.busy} onClick={props.onCancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}

type Editing = { kind: 'new' } | { kind: 'edit'; skill: Skill };

export function SkillsPanel() {
  const [query, setQuery] = useState('');
  const [tags, setTags] = useState('');
  // What the list shows: everything, or the last search sent.
  const [filter, setFilter] = useState<{ query: string; tags: string[] | null } | null>(null);
  const load = useCallback(
    () => (filter ? skillCommands.search(filter.query, filter.tags) : skillCommands.list()),
    [filter],
  );
  const skills = useLoaded(load);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const action = useAction();

  const { reload } = skills;
  useEffect(() => listen(SKILLS_CHANGED, () => void reload()), [reload]);

  const search = () => {
    setMessage(null);
    const given = tagsOf(tags);
    setFilter(query.trim() || given.length ? { query, tags: given.length ? given : null } : null);
  };
  const clear = () => {
    setQuery('');
    setTags('');
    setFilter(null);
  };
  const remove = (id: string) =>
    action.run(async () => {
      setMessage(null);
      await skillCommands.remove(id);
      setConfirming(null);
      await reload();
    });
  const sync = () =>
    action.run(async () => {
      setMessage(null);
      const collection = await skillCommands.sync();
      setMessage(`Synced the library to the collection ${collection}.`);
    });
  const saved = async (skill: Skill) => {
    setEditing(null);
    setMessage(`Saved “${skill.name || skill.id}”.`);
    await reload();
  };

  return (
    <fieldset class="panel" data-panel="skills">
      <legend>Skills</legend>
      <div class="row spread">
        <p class="hint">A skill is a reusable prompt recipe your agents can look up and use.</p>
        <div class="row">
          <button disabled={action.busy} onClick={() => void sync()}>
            Sync to collection
          </button>
          <button
            class="primary"
            onClick={() => {
              setMessage(null);
              setConfirming(null);
              setEditing({ kind: 'new' });
            }}
          >
            New skill
          </button>
        </div>
      </div>
      {editing && (
        <SkillForm
          key={editing.kind === 'edit' ? editing.skill.id : 'new'}
          base={editing.kind === 'edit' ? editing.skill : null}
          onSaved={(skill) => void saved(skill)}
          onCancel={() => setEditing(null)}
        />
      )}
      <form
        class="row skill-search"
        onSubmit={(event) => {
          event.preventDefault();
          search();
        }}
      >
        <input
          id="skill-search"
          type="search"
          aria-label="Search skills"
          placeholder="Search skills"
          value={query}
          onInput={(event) => setQuery((event.target as HTMLInputElement).value)}
        />
        <input
          id="skill-tags"
          type="text"
          aria-label="Tags"
          placeholder="Tags, comma separated"
          value={tags}
          onInput={(event) => setTags((event.target as HTMLInputElement).value)}
        />
        <button type="submit">Search</button>
        {filter && (
          <button type="button" onClick={clear}>
            Show all
          </button>
        )}
      </form>
      {message && (
        <p class="hint" role="status">
          {message}
        </p>
      )}
      <ErrorText text={action.error ?? skills.error} />
      {skills.value === null ? (
        !skills.error && <p class="muted">Reading the skills…</p>
      ) : skills.value.length === 0 ? (
        <p class="muted">{filter ? 'No skill matches.' : 'No skills yet.'}</p>
      ) : (
        <ul class="profile-list skill-list">
          {skills.value.map((skill, index) => (
            <li key={`${skill.id}\u0000${index}`} class="profile-row" data-skill={skill.id}>
              <div class="profile-text">
                <strong class="skill-name">{skill.name || skill.id}</strong>
                {skill.description && <span class="skill-description">{skill.description}</span>}
                {skill.tags.length > 0 && <span class="skill-tags">{skill.tags.join(', ')}</span>}
              </div>
              {confirming === skill.id ? (
                <ConfirmDelete
                  label={`Delete ${skill.name || skill.id}`}
                  question="Delete this skill?"
                  busy={action.busy}
                  onDelete={() => void remove(skill.id)}
                  onKeep={() => setConfirming(null)}
                />
              ) : (
                <div class="row">
                  <button
                    disabled={action.busy}
                    onClick={() => {
                      setMessage(null);
                      setEditing({ kind: 'edit', skill });
                    }}
                  >
                    Edit
                  </button>
                  <button disabled={action.busy} onClick={() => setConfirming(skill.id)}>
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
