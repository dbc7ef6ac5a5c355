// The research commands and events as the Search page's Research tab uses them.

import { invoke } from '../../bridge';
import type { DeepResearchRequest, ResearchRequest } from '../../generated/commands';

export type {
  Citation,
  DeepResearchRequest,
  DeepResearchTask,
  ResearchReport,
  ResearchRequest,
  ResearchStartResponse,
} from '../../generated/commands';

export const researchCommands = {
  startDeep: (request: DeepResearchRequest) => invoke('deep_research_start', { request }),
  deepTasks: () => invoke('deep_research_list', { limit: 50 }),
  deepTask: (taskId: string) => invoke('deep_research_get_report', { taskId }),
  deepStatus: (taskId: string) => invoke('deep_research_status', { taskId }),
  cancelDeep: (taskId: string) => invoke('deep_research_cancel', { taskId }),
  startReport: (request: ResearchRequest) => invoke('research_start', { request }),
  cancelReport: (reportId: string) => invoke('research_cancel', { reportId }),
  reports: () => invoke('research_list', { limit: 50, offset: 0 }),
  searchReports: (query: string) => invoke('research_search', { query, limit: 20 }),
  report: (id: string) => invoke('research_get', { id }),
  deleteReport: (id: string) => invoke('research_delete', { id }),
  exportReport: (id: string, path: string) => invoke('research_export_md', { id, path }),
};

// The payload of "deep-research:update": every key present, absent values null.
export interface DeepResearchUpdate {
  id: string;
  status: string;
  searchCount: number;
  reportText: string | null;
  citations: { url: string; title: string }[] | null;
  error: string | null;
  completedAt: number | null;
  thinkingSummary: string | null;
  logEntry: string | null;
}

export interface ResearchStartedEvent {
  reportId: string;
  query: string;
  model: string;
  depth: string;
  maxIterations: number;
}

export interface ResearchStepEvent {
  reportId: string;
  iteration: number;
  maxIterations: number;
  stepType: string;
  detail: string;
  sourcesSoFar: number;
  tokensSoFar: number;
  costSoFar: number;
}

export interface ResearchChunkEvent {
  reportId: string;
  delta: string;
}

export interface ResearchFailedEvent {
  reportId: string;
  error: string;
}
