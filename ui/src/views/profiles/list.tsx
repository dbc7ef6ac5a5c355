// The saved profiles, newest first as the store lists them, each with its model and the ways
// to change or remove it. Removing asks first.

import { ConfirmDelete } from '../../controls/confirm_delete';
import type { AgentProfile } from './commands';
import { providerLabel } from './providers';

export function ProfileList(props: {
  profiles: readonly AgentProfile[];
  confirming: string | null;
  busy: boolean;
  onEdit: (id: string) => void;
  onAskDelete: (id: string | null) => void;
  onDelete: (id: string) => void;
}) {
  if (props.profiles.length === 0) return <p class="muted">No profiles yet.</p>;
  return (
    <ul class="profile-list">
      {props.profiles.map((profile, index) => (
        <li key={`${profile.id}\u0000${index}`} class="profile-row" data-profile={profile.id}>
          <span class="avatar" aria-hidden="true">
            {(profile.name.trim() || profile.id).charAt(0).toUpperCase() || '?'}
          </span>
          <div class="profile-text">
            <strong class="profile-name">{profile.name || profile.id}</strong>
            {profile.description && <span class="profile-description">{profile.description}</span>}
            <span class="profile-model">
              {profile.defaultModel} · {providerLabel(profile.provider)}
            </span>
          </div>
          {props.confirming === profile.id ? (
            <ConfirmDelete
              label={`Delete ${profile.name || profile.id}`}
              question="Delete this profile?"
              busy={props.busy}
              onDelete={() => props.onDelete(profile.id)}
              onKeep={() => props.onAskDelete(null)}
            />
          ) : (
            <div class="row">
              <button disabled={props.busy} onClick={() => props.onEdit(profile.id)}>
                Edit
              </button>
              <button disabled={props.busy} onClick={() => props.onAskDelete(profile.id)}>
                Delete
              </button>
            </div>
          )}
        </li>
      ))}
    </ul>
  );
}
