// The user's agent hooks: kept in this page store (and in local storage, so they outlive a
// restart), edited in Settings, and sent as `hooks` with every agent run.

import { useEffect, useState } from 'preact/hooks';

export type HookTrigger = 'tool_completed' | 'iteration_end' | 'session_end' | 'pre_tool_use' | 'stop';

export type HookAction =
  | { type: 'screenshot'; url?: string; delay_ms?: number }
  | { type: 'command'; command: string; timeout_secs?: number }
  | { type: 'notify'; message: string }
  | { type: 'lint'; linter?: string; fix?: boolean }
  | { type: 'workflow'; workflow_path?: string };

export interface AgentHook {
  name: string;
  enabled: boolean;
  trigger: HookTrigger;
  action: HookAction;
  toolFilter?: string[];
}

export const HOOK_TRIGGERS: readonly HookTrigger[] = [
  'tool_completed', 'iteration_end', 'session_end', 'pre_tool_use', 'stop',
];
export const HOOK_ACTION_TYPES: readonly HookAction['type'][] = ['screenshot', 'command', 'notify', 'lint', 'workflow'];

const STORAGE_KEY = 'kestrune.agentHooks';

let hooks: AgentHook[] = load();
const listeners = new Set<(hooks: AgentHook[]) => void>();

function load(): AgentHook[] {
  try {
    const stored = JSON.parse(globalThis.localStorage?.getItem(STORAGE_KEY) ?? '[]');
    return Array.isArray(stored) ? (stored as AgentHook[]) : [];
  } catch {
    return [];
  }
}

// The list the agent view sends as `hooks`.
export function agentHooks(): AgentHook[] {
  return hooks;
}

export function setAgentHooks(next: AgentHook[]) {
  hooks = next;
  globalThis.localStorage?.setItem(STORAGE_KEY, JSON.stringify(next));
  for (const listener of listeners) listener(next);
}

// Reads the store again (tests clear local storage between cases).
export function reloadAgentHooks() {
  hooks = load();
  for (const listener of listeners) listener(hooks);
}

export function useAgentHooks(): AgentHook[] {
  const [current, setCurrent] = useState(hooks);
  useEffect(() => {
    listeners.add(setCurrent);
    setCurrent(hooks);
    return () => {
      listeners.delete(setCurrent);
    };
  }, []);
  return current;
}
