// What the page learns of running arenas from "worktree-event", folded into one record per agent.

export type { WorktreeEvent } from '../../generated/commands';
import type { WorktreeEvent } from '../../generated/commands';

export interface AgentLive {
  status: string;
  lines: string[];
  tests: string | null;
  score: number | null;
}

export interface ArenaLive {
  agents: Record<string, AgentLive>;
  completed: boolean;
}

// Lines kept per agent column.
export const KEPT_LINES = 200;

const fresh = (): AgentLive => ({ status: 'running', lines: [], tests: null, score: null });

function withLine(agent: AgentLive, line: string): AgentLive {
  const lines = [...agent.lines, line];
  return { ...agent, lines: lines.length > KEPT_LINES ? lines.slice(lines.length - KEPT_LINES) : lines };
}

// The state after one event; events of other arenas leave it as it is.
export function foldEvent(live: ArenaLive, arenaId: string, event: WorktreeEvent): ArenaLive {
  if (event.arenaId !== arenaId) return live;
  if (event.type === 'arena_completed') return { ...live, completed: true };
  const agentId = event.type === 'agent_review' ? event.review.agentId : event.agentId;
  const agent = live.agents[agentId] ?? fresh();
  let next: AgentLive;
  switch (event.type) {
    case 'agent_started':
      next = fresh();
      break;
    case 'agent_activity':
      next = withLine(agent, `${event.activity.type === 'tool_call' ? '→' : '←'} ${event.activity.summary}`);
      break;
    case 'agent_text':
      next = withLine(agent, event.text);
      break;
    case 'agent_completed':
      next = withLine({ ...agent, status: 'completed' }, `Done ($${event.cost.toFixed(4)})`);
      break;
    case 'agent_failed':
      next = withLine({ ...agent, status: 'failed' }, event.error);
      break;
    case 'agent_verification':
      next = {
        ...agent,
        tests: event.notRun
          ? `Attempt ${event.attempt}: not run: ${event.notRun}`
          : `Attempt ${event.attempt}: ${event.passed ? 'passed' : 'failed'} (${event.testsPassed} passed, ${event.testsFailed} failed)`,
      };
      break;
    case 'agent_review':
      next = { ...agent, score: event.review.score };
      break;
  }
  return { ...live, agents: { ...live.agents, [agentId]: next } };
}
