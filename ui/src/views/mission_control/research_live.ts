// What the Research tab learns of a research mission from "mission-control-event": the phase it
// is in with the artefacts on disk, the activity of each role, the document as it is written,
// and the end of the run with its cost.

import type { PhaseArtifacts } from '../../generated/commands';
import type { McActivity, McEvent } from './mission_live';
import { readableActivity, readableToolText } from '../../controls/activity_text';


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

// A tool's line ("→", "←") keeps the tool's text as written, for MarkedText; the model's ("·") is
// Markdown.
const mark = (activity: McActivity) => {
  const tool = activity.type === 'tool_call' || activity.type === 'tool_result';
  const arrow = activity.type === 'tool_call' ? '→' : activity.type === 'tool_result' ? '←' : '·';
  return `${arrow} [${activity.taskId ?? ''}] ${tool ? readableToolText(activity.summary) : readableActivity(activity.summary)}`;
};

// Whether an activity line is a tool's, shown with MarkedText rather than as Markdown.
export const isToolLine = (line: string) => line.startsWith('→ ') || line.startsWith('← ');

// The state after one event; events of other sessions (and of missions) leave it as it is.
export function foldResearchEvent(live: ResearchLive, sessionId: string, event: McEvent): ResearchLive {
  if (!('sessionId' in event) || event.sessionId !== sessionId) return live;
  const e = event;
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
      return { ...live, phase: 'editing', document: e.document, totalCost: e.cost, finished: true };
    default:
      return live;
  }
}
