// The native commands and events of tool approval.

import { type PayloadOf, invoke } from '../bridge';

export type { PermissionMode } from '../generated/commands';

import type { PermissionMode } from '../generated/commands';

// "agent-permission-request" as the dialog reads it: the agent's question, or the computer-use
// loop's, whose keys are written in snake case and are read here by the same names.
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
  // Whose run asked, as the native side says; absent: the desktop's.
  owner?: QuestionOwner;
  [key: string]: unknown;
}

export interface QuestionOwner {
  kind: 'desktop' | 'bridge' | 'relay';
  deviceId?: string;
  runId: string;
}

// Whose run asked, in words; null for the desktop's own.
export function ownerText(owner: QuestionOwner | undefined): string | null {
  if (!owner || owner.kind === 'desktop') return null;
  const device = owner.deviceId ? ` ${owner.deviceId}` : '';
  return owner.kind === 'bridge' ? `Asked by the run of paired device${device}.` : `Asked for the relay device${device}.`;
}

// "agent-pseudo-request": a batch of shell commands asked once.
export type { PseudoBatchRequest } from '../generated/commands';

export const PERMISSION_REQUEST_EVENT = 'agent-permission-request';

export function approvalQuestion(question: PayloadOf<typeof PERMISSION_REQUEST_EVENT>): AgentPermissionRequest {
  if ('requestId' in question) return { ...question };
  const { request_id, tool_name, high_risk, diff, ...rest } = question;
  return { ...rest, requestId: request_id, toolName: tool_name, highRisk: high_risk, diff: diff ?? undefined };
}
export const PSEUDO_REQUEST_EVENT = 'agent-pseudo-request' as const;
// A question is no longer open: its owner answered it, its run stopped, or it timed out.
export const PERMISSION_CLOSED_EVENT = 'agent-permission-closed' as const;

export const permissionCommands = {
  mode: () => invoke('get_permission_mode'),
  setMode: (mode: PermissionMode) => invoke('set_permission_mode', { mode }),
  forgetTrusted: () => invoke('reset_agent_permissions'),
  // The desktop's answer also reaches the bridge's paired devices; without a bridge that part fails quietly.
  // `runId` names the run the question is of, as it said.
  answer: async (requestId: string, approved: boolean, remember: boolean, runId?: string) => {
    await invoke('agent_permission_response', {
      response: runId === undefined ? { requestId, approved, remember } : { requestId, approved, remember, runId },
    });
    await invoke('bridge_permission_response', { requestId, approved, remember }).catch(() => undefined);
    return null;
  },
  answerBatch: (batchId: string, approved: boolean, approvedIndices: number[] | null, runId?: string) =>
    invoke('agent_pseudo_response', {
      response: runId === undefined ? { batchId, approved, approvedIndices } : { batchId, approved, approvedIndices, runId },
    }),
};
