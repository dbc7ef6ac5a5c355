// The native commands and events of tool approval.

import { invoke } from '../bridge';

export type { PermissionMode } from '../generated/commands';

import type { PermissionMode } from '../generated/commands';

// "agent-permission-request": the agent's question; the computer-use loop sends a payload of its
// own, read here as far as it shares these keys.
export interface AgentPermissionRequest {
  requestId: string;
  toolName?: string;
  description?: string;
  preview?: string;
  highRisk?: boolean;
  diff?: string;
  // Tools that run commands or code: what an approval remembers for this run (empty: nothing) and
  // why the call is asked although a like one was approved.
  remembers?: string[];
  askReason?: string;
  [key: string]: unknown;
}

// "agent-pseudo-request": a batch of shell commands asked once.
export type { PseudoBatchRequest } from '../generated/commands';

export const PERMISSION_REQUEST_EVENT = 'agent-permission-request';
export const PSEUDO_REQUEST_EVENT = 'agent-pseudo-request' as const;

export const permissionCommands = {
  mode: () => invoke('get_permission_mode'),
  setMode: (mode: PermissionMode) => invoke('set_permission_mode', { mode }),
  forgetTrusted: () => invoke('reset_agent_permissions'),
  // The desktop's answer also reaches the bridge's paired devices; without a bridge that part fails quietly.
  answer: async (requestId: string, approved: boolean, remember: boolean) => {
    await invoke('agent_permission_response', { response: { requestId, approved, remember } });
    await invoke('bridge_permission_response', { requestId, approved, remember }).catch(() => undefined);
    return null;
  },
  answerBatch: (batchId: string, approved: boolean, approvedIndices: number[] | null) =>
    invoke('agent_pseudo_response', { response: { batchId, approved, approvedIndices } }),
};
