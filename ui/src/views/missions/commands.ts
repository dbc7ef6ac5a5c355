// The native planning review commands as the Missions page calls them; records are the native
// declarations' (generated/commands.ts).

import { invoke, listen } from '../../bridge';
import type { PlanningReviewRequest } from '../../generated/commands';

export type { PlanningReviewResult, PlanningStepRecord } from '../../generated/commands';

// One "planning-step" event: announced with empty content and zero tokens, then ended with the
// step's text, its tokens and its status.
export interface PlanningStep {
  sessionId: string;
  step: number;
  totalSteps: number;
  stepType: string;
  provider: string;
  model: string;
  content: string;
  inputTokens: number;
  outputTokens: number;
  status: 'in_progress' | 'completed' | 'approved' | 'needs_revision';
}

export const DEFAULT_PLANNER = 'grok-4-1-fast-non-reasoning';
export const DEFAULT_REVIEWER = 'claude-sonnet-4-20250514';

export const STEP_TITLES: Record<string, string> = {
  grok_plan: 'Plan',
  claude_review: 'Review',
  grok_revision: 'Revision',
  claude_approval: 'Review of the revision',
};

export const planningCommands = {
  start: (request: PlanningReviewRequest) => invoke('planning_review_loop', { request }),
  cancel: (sessionId: string) => invoke('planning_review_cancel', { sessionId }),
  onStep: (handler: (step: PlanningStep) => void) => listen<PlanningStep>('planning-step', handler),
};
