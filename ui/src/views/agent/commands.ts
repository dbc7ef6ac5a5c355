// An agent run as the agent page drives it, and the events a running agent reports.

import { invoke } from '../../bridge';
import type { AgentRequest } from '../../generated/commands';

export type { AgentRequest, AgentRunResponse, LocalMcpServerConfig } from '../../generated/commands';

export const agentCommands = {
  // `devicePrompt`: the id of the paired device's prompt the run carries out, which makes the run
  // that device's.
  run: (request: AgentRequest, devicePrompt?: string) =>
    invoke('agent_run', devicePrompt === undefined ? { request } : { request, devicePrompt }),
  // Tells the native side which project folder is open.
  openFolder: (sandboxPath: string) => invoke('set_sandbox_path', { sandboxPath }),
  stop: () => invoke('cancel_generation'),
  profiles: () => invoke('list_profiles'),
  profile: (id: string) => invoke('load_profile', { id }),
  savePlan: (sandboxPath: string, sessionId: string, planContent: string) =>
    invoke('save_agent_plan', { sandboxPath, sessionId, planContent }),
};

// "agent-tool-call" and "agent-tool-result".
export interface ToolEvent {
  toolCallId: string;
  name: string;
  arguments: string;
  result?: string;
  status: string;
  serverSide: boolean;
  diff?: string;
  // With a result: what became of the call ("refused", "denied", "stopped", "failed", "done").
  outcome?: string;
}

// "agent-usage" as the totals read it: either declared form (generated/commands.ts), the managed
// road's with only costTicks and the two token counts.
export interface AgentUsage {
  iteration?: number;
  inputTokens: number;
  outputTokens: number;
  cumulativeCost?: number;
  costTicks?: number;
}

// The run's totals shown beside its cost. Each step reports its own tokens once; the provider
// roads close with an event repeating the last step's number with the run's sums, which counts
// no further. An event without a step number (the managed road's) stands for the whole run.
export interface UsageTotals {
  steps: Record<number, { input: number; output: number }>;
  whole?: { input: number; output: number };
  cumulativeCost?: number;
  costTicks?: number;
}

export const NO_USAGE: UsageTotals = { steps: {} };

export function addUsage(totals: UsageTotals, event: AgentUsage): UsageTotals {
  const next: UsageTotals = { ...totals, steps: { ...totals.steps } };
  if (event.iteration === undefined) next.whole = { input: event.inputTokens, output: event.outputTokens };
  else if (!(event.iteration in next.steps)) next.steps[event.iteration] = { input: event.inputTokens, output: event.outputTokens };
  if (event.cumulativeCost !== undefined) next.cumulativeCost = event.cumulativeCost;
  if (event.costTicks !== undefined) next.costTicks = event.costTicks;
  return next;
}

export function usageTokens(totals: UsageTotals): { input: number; output: number } {
  const steps = Object.values(totals.steps);
  if (!steps.length) return totals.whole ?? { input: 0, output: 0 };
  return steps.reduce((sum, step) => ({ input: sum.input + step.input, output: sum.output + step.output }), { input: 0, output: 0 });
}

export interface Checkpoint {
  hash: string;
  shortHash: string;
  message: string;
  timestamp: number;
}

// One line of the live transcript, in arrival order.
export type TranscriptEntry =
  | { kind: 'text'; text: string }
  | { kind: 'tool'; call: ToolEvent }
  | { kind: 'checkpoint'; checkpoint: Checkpoint }
  | { kind: 'error'; text: string };

// Adds one event to the transcript: text deltas join the text before them; a result is written
// into its call (a provider loop's result names only the call id).
export function addToTranscript(list: TranscriptEntry[], event: string, payload: unknown): TranscriptEntry[] {
  switch (event) {
    case 'agent-text-delta': {
      const delta = (payload as { delta: string }).delta;
      const last = list[list.length - 1];
      if (last?.kind === 'text') return [...list.slice(0, -1), { kind: 'text', text: last.text + delta }];
      return [...list, { kind: 'text', text: delta }];
    }
    case 'agent-tool-call': {
      const call = payload as ToolEvent;
      const at = list.findIndex((entry) => entry.kind === 'tool' && entry.call.toolCallId === call.toolCallId && !entry.call.result);
      if (at >= 0 && call.toolCallId) return list.map((entry, index) => (index === at ? { kind: 'tool', call } : entry));
      return [...list, { kind: 'tool', call }];
    }
    case 'agent-tool-result': {
      const result = payload as ToolEvent;
      let placed = false;
      const next = list.map((entry) => {
        if (placed || entry.kind !== 'tool' || entry.call.toolCallId !== result.toolCallId || entry.call.result) return entry;
        placed = true;
        return {
          kind: 'tool' as const,
          call: { ...entry.call, result: result.result, status: result.status, diff: result.diff ?? entry.call.diff, outcome: result.outcome },
        };
      });
      return placed ? next : [...list, { kind: 'tool', call: result }];
    }
    case 'agent-git-checkpoint':
      return [...list, { kind: 'checkpoint', checkpoint: payload as Checkpoint }];
    case 'agent-error':
      return [...list, { kind: 'error', text: String(payload) }];
    default:
      return list;
  }
}

// What a paired device sends through the local bridge: a prompt (its text, the device's id and
// the prompt's id) and a Stop (with the device's id; the kill switch's has none).
export const BRIDGE_PROMPT_EVENT = 'bridge-agent-prompt';
export const BRIDGE_CANCEL_EVENT = 'bridge-agent-cancel';

export const TRANSCRIPT_EVENTS = ['agent-text-delta', 'agent-tool-call', 'agent-tool-result', 'agent-git-checkpoint', 'agent-error'] as const;
