// The native workflow, profile and blackboard commands as the Workflows page calls them; records
// are the native declarations' (generated/commands.ts).

import { invoke } from '../../bridge';
import type { ListedAgentProfile, Workflow, WorkflowPhase } from '../../generated/commands';
import type { WorkflowDocument } from './graph';

export type { ListedAgentProfile, Workflow, WorkflowPhase, WorkflowSummary } from '../../generated/commands';

// A profile as its file holds it: keys without a value are left out.
export type ProfileInput = Partial<ListedAgentProfile> & Pick<ListedAgentProfile, 'id' | 'name' | 'provider' | 'model'>;

export const workflowCommands = {
  list: (sandboxPath: string) => invoke('workflow_list', { sandboxPath }),
  load: (sandboxPath: string, workflowId: string) => invoke('workflow_load', { sandboxPath, workflowId }),
  save: (sandboxPath: string, doc: WorkflowDocument) =>
    invoke('workflow_save', { sandboxPath, workflowJson: JSON.stringify(doc) }),
  remove: (sandboxPath: string, workflowId: string) => invoke('workflow_delete', { sandboxPath, workflowId }),
  profiles: (sandboxPath: string) => invoke('workflow_list_profiles', { sandboxPath }),
  saveProfile: (sandboxPath: string, profile: ProfileInput) =>
    invoke('workflow_save_profile', { sandboxPath, profileJson: JSON.stringify(profile) }),
  removeProfile: (sandboxPath: string, profileId: string) =>
    invoke('workflow_delete_profile', { sandboxPath, profileId }),
  execute: (sandboxPath: string, workflowId: string, input: unknown) =>
    invoke('workflow_execute', { sandboxPath, workflowId, input }),
  resume: (runId: string, nodeId: string, action: string) => invoke('workflow_resume_node', { runId, nodeId, action }),
  cancel: (runId: string) => invoke('workflow_cancel', { runId }),
};

export const blackboardCommands = {
  get: (sandboxPath: string) => invoke('blackboard_get_workflow', { sandboxPath }),
  create: (sandboxPath: string, name: string, phases: WorkflowPhase[], budgetLimit: number | null) =>
    invoke('blackboard_create_workflow', { sandboxPath, name, phases, budgetLimit }),
  set: (sandboxPath: string, workflow: Workflow) => invoke('blackboard_set_workflow', { sandboxPath, workflow }),
  advance: (sandboxPath: string) => invoke('blackboard_advance_phase', { sandboxPath }),
  context: (sandboxPath: string) => invoke('blackboard_get_context', { sandboxPath }),
  append: (sandboxPath: string, text: string) => invoke('blackboard_append_context', { sandboxPath, text }),
};

// One phase per non-empty line, "Name: prompt" (a line without a colon is both).
export function phasesFromText(text: string): WorkflowPhase[] {
  const phases: WorkflowPhase[] = [];
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line) continue;
    const colon = line.indexOf(':');
    const name = colon > 0 ? line.slice(0, colon).trim() : line;
    const prompt = colon > 0 ? line.slice(colon + 1).trim() : line;
    phases.push({
      name, prompt, model: null, status: 'pending', outputSummary: null, cost: null, maxRetries: 0, retryCount: 0,
      onFailure: { type: 'abort' },
    });
  }
  return phases;
}
