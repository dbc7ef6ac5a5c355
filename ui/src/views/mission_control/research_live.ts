// What the Research tab learns of a research mission from "mission-control-event": the phase it
// is in with the artefacts on disk, the activity of each role, the document as it is written,
// and the end of the run with its cost.

import type { McActivity } from './mission_live';

export interface PhaseArtifacts {
  plan: boolean;
  findings: boolean;
  syntheses: boolean;
  document: boolean;
}

export type ResearchEvent =
  | { type: 'research_phase_change'; sessionId: string; phase: string; phaseArtifacts?: PhaseArtifacts }
  | { type: 'research_activity'; sessionId: string; activity: McActivity }
  | { type: 'research_document_update'; sessionId: string; document: string }
  | { type: 'research_completed'; sessionId: string; document: string; totalCost: number };

export interface ResearchLive {
  phase: string | null;
  artifacts: PhaseArtifacts | null;
  // The phases in the order they began.
  phases: string[];
  activity: string[];
  document: string | null;
  totalCost: number | null;
  finished: boolean;
}

export const KEPT_ACTIVITY = 300;

export const emptyResearchLive = (): ResearchLive => ({
  phase: null, artifacts: null, phases: [], activity: [], document: null, totalCost: null, finished: false,
});

const mark = (activity: McActivity) =>
  `${activity.type === 'tool_call' ? '→' : activity.type === 'tool_result' ? '←' : '·'} [${activity.taskId ?? ''}] ${activity.summary}`;

// The state after one event; events of other sessions (and of missions) leave it as it is.
export function foldResearchEvent(live: ResearchLive, sessionId: string, event: { type: string; sessionId?: string }): ResearchLive {
  if (event.sessionId !== sessionId) return live;
  const e = event as ResearchEvent;
  switch (e.type) {
    case 'research_phase_change':
      return {
        ...live,
        phase: e.phase,
        artifacts: e.phaseArtifacts ?? live.artifacts,
        phases: live.phases.includes(e.phase) ? live.phases : [...live.phases, e.phase],
        finished: e.phase === 'stopped',
      };
    case 'research_activity': {
      const next = [...live.activity, mark(e.activity)];
      return { ...live, activity: next.length > KEPT_ACTIVITY ? next.slice(next.length - KEPT_ACTIVITY) : next };
    }
    case 'research_document_update':
      return { ...live, document: e.document };
    case 'research_completed':
      return { ...live, phase: 'editing', document: e.document, totalCost: e.totalCost, finished: true };
    default:
      return live;
  }
}
