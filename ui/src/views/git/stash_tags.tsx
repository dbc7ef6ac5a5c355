import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import type { GitCommands } from './commands';

// Stashes to save, apply and drop; tags to list, create and delete.
export function StashTagsPanel({ git }: { git: GitCommands }) {
  const stashes = useLoaded(git.stashes);
  const tags = useLoaded(git.tags);
  const [stashMessage, setStashMessage] = useState('');
  const [tag, setTag] = useState({ name: '', message: '', commit: '' });
  const [note, setNote] = useState<string | null>(null);
  const act = useAction();

  const change = (work: () => Promise<string>) =>
    act.run(async () => {
      setNote(await work());
      await Promise.all([stashes.reload(), tags.reload()]);
    });

  return (
    <div class="git-stash-tags">
      <ErrorText text={stashes.error ?? tags.error ?? act.error} />
      {note && <p class="muted">{note}</p>}
      <form
        class="card"
        data-git-stashes
        onSubmit={(event) => {
          event.preventDefault();
          void change(() => git.stashSave(stashMessage)).then(() => setStashMessage(''));
        }}
      >
        <h3>Stashes</h3>
        <ul>
          {stashes.value?.map((s) => (
            <li key={s.index}>
              <code>stash@{'{'}{s.index}{'}'}</code> {s.message} <span class="muted">{s.date}</span>
              <button type="button" class="small" onClick={() => void change(() => git.stashApply(s.index))}>
                Apply
              </button>
              <button type="button" class="small" onClick={() => void change(() => git.stashDrop(s.index))}>
                Drop
              </button>
            </li>
          ))}
        </ul>
        {stashes.value?.length === 0 && <p class="muted">No stashes.</p>}
        <TextField id="git-stash-message" label="Message" value={stashMessage} onInput={setStashMessage} />
        <button type="submit" disabled={act.busy}>
          Stash changes
        </button>
      </form>
      <form
        class="card"
        data-git-tags
        onSubmit={(event) => {
          event.preventDefault();
          void change(() =>
            git.createTag(tag.name.trim(), tag.message ? tag.message : null, tag.commit.trim() ? tag.commit.trim() : null),
          ).then(() => setTag({ name: '', message: '', commit: '' }));
        }}
      >
        <h3>Tags</h3>
        <ul>
          {tags.value?.map((t) => (
            <li key={t.name}>
              <strong>{t.name}</strong> <code>{t.shortSha}</code> {t.message} <span class="muted">{t.date}</span>
              <button type="button" class="small" onClick={() => void change(() => git.deleteTag(t.name))}>
                Delete
              </button>
            </li>
          ))}
        </ul>
        {tags.value?.length === 0 && <p class="muted">No tags.</p>}
        <TextField id="git-tag-name" label="Name" value={tag.name} onInput={(name) => setTag({ ...tag, name })} />
        <TextField
          id="git-tag-message"
          label="Message"
          value={tag.message}
          placeholder="annotated when given"
          onInput={(message) => setTag({ ...tag, message })}
        />
        <TextField
          id="git-tag-commit"
          label="Commit"
          value={tag.commit}
          placeholder="HEAD"
          onInput={(commit) => setTag({ ...tag, commit })}
        />
        <button type="submit" disabled={act.busy || !tag.name.trim()}>
          Create tag
        </button>
      </form>
    </div>
  );
}
