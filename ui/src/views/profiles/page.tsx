// The Roles & Skills page: agent profiles, each a named role with its model, prompt, tools,
// workspace, memory, voice and MCP servers, kept by the native profile store, and the skill
// library. The list follows profiles an agent saves ("profiles-changed").

import { useEffect, useState } from 'preact/hooks';

import { listen } from '../../bridge';
import { ErrorText } from '../../controls/error_text';
import { KeyGate } from '../../controls/key_gate';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import type { RouteInfo } from '../../routes';
import { type AgentProfile, PROFILES_CHANGED, profileCommands } from './commands';
import { ProfileForm } from './form';
import { ProfileList } from './list';
import { HostedSkillsPanel } from './hosted_skills';
import { SkillsPanel } from './skills';
import { loadToolRegistry } from './tool_registry';

type Editing = { kind: 'new' } | { kind: 'edit'; profile: AgentProfile };

export function RolesSkillsView({ info }: { info: RouteInfo }) {
  const profiles = useLoaded(profileCommands.list);
  const catalogue = useLoaded(profileCommands.models);
  const registry = useLoaded(loadToolRegistry);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const action = useAction();

  const { reload } = profiles;
  useEffect(() => listen(PROFILES_CHANGED, () => void reload()), [reload]);
  // The form and the list each start at the top of the page.
  useEffect(() => document.querySelector('.content')?.scrollTo?.(0, 0), [editing]);

  const edit = (id: string) =>
    action.run(async () => {
      setMessage(null);
      setConfirming(null);
      setEditing({ kind: 'edit', profile: await profileCommands.load(id) });
    });

  const remove = (id: string) =>
    action.run(async () => {
      setMessage(null);
      await profileCommands.remove(id);
      setConfirming(null);
      await reload();
    });

  const saved = async (profile: AgentProfile) => {
    setEditing(null);
    setMessage(`Saved “${profile.name || profile.id}”.`);
    await reload();
  };

  return (
    <section class="view settings profiles">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      {editing ? (
        <ProfileForm
          key={editing.kind === 'edit' ? editing.profile.id : 'new'}
          base={editing.kind === 'edit' ? editing.profile : null}
          takenIds={(profiles.value ?? []).map((profile) => profile.id)}
          catalogue={catalogue.value ?? []}
          registry={registry.value ?? null}
          onSaved={saved}
          onCancel={() => setEditing(null)}
        />
      ) : (
        <fieldset class="panel" data-panel="profiles">
          <legend>Agent profiles</legend>
          <div class="row spread">
            <p class="hint">A profile gives an agent its role: model, prompt, tools, workspace and memory.</p>
            <button
              class="primary"
              onClick={() => {
                setMessage(null);
                setConfirming(null);
                action.setError(null);
                setEditing({ kind: 'new' });
              }}
            >
              New profile
            </button>
          </div>
          {message && (
            <p class="hint" role="status">
              {message}
            </p>
          )}
          <ErrorText text={action.error ?? profiles.error} />
          {profiles.value === null ? (
            !profiles.error && <p class="muted">Reading the profiles…</p>
          ) : (
            <ProfileList
              profiles={profiles.value}
              confirming={confirming}
              busy={action.busy}
              onEdit={edit}
              onAskDelete={setConfirming}
              onDelete={remove}
            />
          )}
        </fieldset>
      )}
      <SkillsPanel />
      <KeyGate holds={(s) => s.anthropic} what="Hosted skills need an Anthropic key" legend="Hosted skills" panel="hosted-skills">
        <HostedSkillsPanel />
      </KeyGate>
    </section>
  );
}
