// The native profile store and the model catalogue; the records are the native declarations'
// (generated/commands.ts). A profile is kept as one file per id; the store stamps `updatedAt` on
// every save and takes every other field as given, `createdAt` included.

import { invoke } from '../../bridge';
import type { AgentProfile } from '../../generated/commands';

export type { AgentProfile, McpServerConfig, ModelInfo, ProfileVoiceConfig } from '../../generated/commands';

// Sent by the native side when an agent saved a profile.
export const PROFILES_CHANGED = 'profiles-changed';

export const profileCommands = {
  list: () => invoke('list_profiles'),
  load: (id: string) => invoke('load_profile', { id }),
  save: (profile: AgentProfile) => invoke('save_profile', { profile }),
  remove: (id: string) => invoke('delete_profile', { id }),
  models: () => invoke('get_all_models'),
};
