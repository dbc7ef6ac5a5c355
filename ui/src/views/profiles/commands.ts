// The native profile store and the model catalogue, with the shapes of their answers. A profile
// is kept as one file per id; the store stamps `updatedAt` on every save and takes every other
// field as given, `createdAt` included.

import { invoke } from '../../bridge';

// One remote MCP server a profile may call. `authorization` can be a credential.
export interface McpServerConfig {
  serverUrl: string;
  serverLabel: string | null;
  serverDescription: string | null;
  allowedToolNames: string[] | null;
  authorization: string | null;
  highRisk: boolean;
}

export interface ProfileVoiceConfig {
  voice: string;
  instructions: string | null;
}

export interface AgentProfile {
  id: string;
  name: string;
  description: string;
  avatarUrl: string | null;
  defaultModel: string;
  provider: string;
  systemPrompt: string | null;
  toolPreset: string | null;
  enabledTools: string[] | null;
  linkedCollectionIds: string[];
  defaultSandboxPath: string | null;
  gitBranchPrefix: string | null;
  memoryScope: string;
  voiceConfig: ProfileVoiceConfig | null;
  mcpServers: McpServerConfig[] | null;
  dailyBudgetUsd: number | null;
  createdAt: number; // milliseconds since the Unix epoch
  updatedAt: number;
}

// One row of the model catalogue.
export interface ModelInfo {
  id: string;
  provider: string;
  category: string;
  isDefault: boolean;
  envVar: string;
}

// Sent by the native side when an agent saved a profile.
export const PROFILES_CHANGED = 'profiles-changed';

export const profileCommands = {
  list: () => invoke<AgentProfile[]>('list_profiles'),
  load: (id: string) => invoke<AgentProfile>('load_profile', { id }),
  save: (profile: AgentProfile) => invoke<AgentProfile>('save_profile', { profile }),
  remove: (id: string) => invoke<null>('delete_profile', { id }),
  models: () => invoke<ModelInfo[]>('get_all_models'),
};
