// The research pipeline's commands and events as the Research page uses them; records are the
// native declarations' (generated/commands.ts).

import { invoke, invokePlugin, listen, type Unlisten } from '../../bridge';
import { money } from '../../controls/numbers';
import type { PipelineCreateRequest } from '../../generated/commands';

export type { PipelineCreateRequest, PipelineSession } from '../../generated/commands';

// The payloads of the four pipeline events.
export interface PhaseEvent {
  sessionId: string;
  phase: string;
  detail: string;
}
export interface ActivityEvent {
  sessionId: string;
  activityType: string;
  tool: string | null;
  detail: string;
  costSoFar: number | null;
}
export interface DocumentEvent {
  sessionId: string;
  document: string;
}
export interface CompletedEvent {
  sessionId: string;
  document: string;
  totalCost: number | null;
  title: string;
}

export interface PipelineListeners {
  phase: (event: PhaseEvent) => void;
  activity: (event: ActivityEvent) => void;
  document: (event: DocumentEvent) => void;
  completed: (event: CompletedEvent) => void;
}

export const researchCommands = {
  create: (request: PipelineCreateRequest) => invoke('research_pipeline_create', { request }),
  list: () => invoke('research_pipeline_list'),
  get: (id: string) => invoke('research_pipeline_get', { id }),
  save: (id: string, content: string) => invoke('research_pipeline_save_document', { id, content }),
  exportMarkdown: (id: string, path: string) => invoke('research_pipeline_export_md', { id, path }),
  remove: (id: string) => invoke('research_pipeline_delete', { id }),
  chat: (id: string, message: string) => invoke('research_pipeline_chat', { id, message }),
  chooseFolder: () => invokePlugin<string | null>('plugin:dialog|open', { directory: true, title: 'Project folder' }),
  listen: (on: PipelineListeners): Unlisten => {
    const stops = [
      listen<PhaseEvent>('research-pipeline-phase-change', on.phase),
      listen<ActivityEvent>('research-pipeline-activity', on.activity),
      listen<DocumentEvent>('research-pipeline-document-update', on.document),
      listen<CompletedEvent>('research-pipeline-completed', on.completed),
    ];
    return () => stops.forEach((stop) => stop());
  },
};

export const PROVIDERS: { id: string; label: string; searchModel: string; synthesisModel: string }[] = [
  { id: 'anthropic', label: 'Anthropic', searchModel: 'claude-haiku-4-5-20251001', synthesisModel: 'claude-sonnet-4-5-20250929' },
  { id: 'xai', label: 'xAI', searchModel: 'grok-4-1-fast-reasoning', synthesisModel: 'grok-4-1-fast-reasoning' },
];

// A run's cost; one the native side could not write is shown as unknown.
export function dollars(cost: number | null): string {
  return cost === null || !Number.isFinite(cost) ? '$?' : money(cost, 4);
}

// A run still working: its document may still change under the editor.
export function isRunning(status: string): boolean {
  return status === 'planning' || status === 'searching' || status === 'synthesizing' || status === 'writing';
}
