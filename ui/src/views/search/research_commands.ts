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

// The payloads of "deep-research:update" and the "research:" events.
export type {
  DeepResearchUpdate, ResearchChunkEvent, ResearchFailedEvent, ResearchStartedEvent, ResearchStepEvent,
} from '../../generated/commands';
