// Skills kept in the user's Anthropic account: listed, made from picked files (sent as their
// bytes), their versions shown, added and removed, and deleted.

import { useCallback, useState } from 'preact/hooks';

import { invoke } from '../../bridge';
import { ConfirmDelete } from '../../controls/confirm_delete';
import { ErrorText } from '../../controls/error_text';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import type { ProviderSkillRow, ProviderSkillVersionRow, SkillFileInput } from '../../generated/commands';

export const hostedCommands = {
  list: () => invoke('anthropic_skill_list', {}),
  get: (skillId: string) => invoke('anthropic_skill_get', { skillId }),
  create: (displayTitle: string, files: SkillFileInput[]) => invoke('anthropic_skill_create', { displayTitle, files }),
  remove: (skillId: string) => invoke('anthropic_skill_delete', { skillId }),
  versions: (skillId: string) => invoke('anthropic_skill_list_versions', { skillId }),
  addVersion: (skillId: string, files: SkillFileInput[]) =>
    invoke('anthropic_skill_create_version', { skillId, files }),
  removeVersion: (skillId: string, version: string) => invoke('anthropic_skill_delete_version', { skillId, version }),
};

// Each picked file with its path inside the folder (or its name) and its bytes.
export async function filesOf(list: FileList | readonly File[]): Promise<SkillFileInput[]> {
  return Promise.all(
    [...list].map(async (file) => ({
      path: file.webkitRelativePath || file.name,
      content: Array.from(new Uint8Array(await file.arrayBuffer())),
    })),
  );
}

function Versions({ skill }: { skill: ProviderSkillRow }) {
  const load = useCallback(() => hostedCommands.versions(skill.id), [skill.id]);
  const versions = useLoaded(load);
  // The skill as the account holds it now, not as the list read it.
  const loadSkill = useCallback(() => hostedCommands.get(skill.id), [skill.id]);
  const current = useLoaded(loadSkill);
  const action = useAction();
  const addVersion = (list: FileList | null) =>
    action.run(async () => {
      if (!list || list.length === 0) return;
      await hostedCommands.addVersion(skill.id, await filesOf(list));
      await versions.reload();
    });
  const removeVersion = (version: ProviderSkillVersionRow) =>
    action.run(async () => {
      await hostedCommands.removeVersion(skill.id, version.version);
      await versions.reload();
    });
  return (
    <div class="hosted-versions" data-hosted-versions={skill.id}>
      {current.value && (
        <p class="muted" data-hosted-current>
          {current.value.displayTitle || current.value.id} · {current.value.source} · latest{' '}
          {current.value.latestVersion ?? 'none'}
        </p>
      )}
      <ErrorText text={action.error ?? versions.error ?? current.error} />
      {versions.value === null ? (
        !versions.error && <p class="muted">Reading the versions…</p>
      ) : (
        <ul>
          {versions.value.map((version) => (
            <li key={version.version} data-hosted-version={version.version}>
              {version.version}
              {version.createdAt !== null && (
                <span class="muted"> · {new Date(version.createdAt * 1000).toISOString().slice(0, 10)}</span>
              )}{' '}
              <button disabled={action.busy} onClick={() => void removeVersion(version)}>
                Delete version
              </button>
            </li>
          ))}
        </ul>
      )}
      <label class="row">
        New version from files{' '}
        <input
          type="file"
          multiple
          aria-label={`Files for a new version of ${skill.displayTitle || skill.id}`}
          disabled={action.busy}
          onChange={(event) => void addVersion((event.target as HTMLInputElement).files)}
        />
      </label>
    </div>
  );
}

export function HostedSkillsPanel() {
  const skills = useLoaded(hostedCommands.list);
  const [title, setTitle] = useState('');
  const [picked, setPicked] = useState<File[]>([]);
  const [open, setOpen] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const action = useAction();

  const create = () =>
    action.run(async () => {
      await hostedCommands.create(title.trim(), await filesOf(picked));
      setTitle('');
      setPicked([]);
      await skills.reload();
    });
  const remove = (id: string) =>
    action.run(async () => {
      await hostedCommands.remove(id);
      setConfirming(null);
      await skills.reload();
    });

  return (
    <fieldset class="panel" data-panel="hosted-skills">
      <legend>Hosted skills</legend>
      <p class="hint">Skills kept in your Anthropic account, for chats and agents that run on Claude.</p>
      <div class="row hosted-create">
        <input
          id="hosted-skill-title"
          type="text"
          aria-label="Display title"
          placeholder="Display title"
          value={title}
          onInput={(event) => setTitle((event.target as HTMLInputElement).value)}
        />
        <input
          id="hosted-skill-files"
          type="file"
          multiple
          aria-label="Skill files"
          onChange={(event) => setPicked([...((event.target as HTMLInputElement).files ?? [])])}
        />
        <button disabled={action.busy || !title.trim() || picked.length === 0} onClick={() => void create()}>
          Create
        </button>
      </div>
      <ErrorText text={action.error ?? skills.error} />
      {skills.value === null ? (
        !skills.error && <p class="muted">Reading the hosted skills…</p>
      ) : skills.value.length === 0 ? (
        <p class="muted">No hosted skills.</p>
      ) : (
        <ul class="profile-list">
          {skills.value.map((skill) => (
            <li key={skill.id} class="profile-row" data-hosted-skill={skill.id}>
              <div class="profile-text">
                <strong class="hosted-title">{skill.displayTitle || skill.id}</strong>
                <span class="muted">
                  {skill.source}
                  {skill.latestVersion ? ` · latest ${skill.latestVersion}` : ''}
                </span>
                {open === skill.id && <Versions skill={skill} />}
              </div>
              {confirming === skill.id ? (
                <ConfirmDelete
                  label={`Delete ${skill.displayTitle || skill.id}`}
                  question="Delete this hosted skill?"
                  busy={action.busy}
                  onDelete={() => void remove(skill.id)}
                  onKeep={() => setConfirming(null)}
                />
              ) : (
                <div class="row">
                  <button onClick={() => setOpen(open === skill.id ? null : skill.id)}>
                    {open === skill.id ? 'Hide versions' : 'Versions'}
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
