// What the page learns of a mission from "mission-control-event": the architect's steps while it
// plans, each task's state and recent activity while the workers run, the costs, and the review.

import type { PayloadOf } from '../../bridge';
import type { TaskActivity } from '../../generated/commands';
import { readableActivity } from '../../controls/activity_text';

// Both as the native side declares them (ui/src/generated/commands.ts).
export type McActivity = TaskActivity;
export type McEvent = PayloadOf<'mission-control-event'>;

export interface TaskLive {
  status: string;
  lines: string[];
  cost: number | null;
}

export interface MissionLive {
  architect: string[];
  tasks: Record<string, TaskLive>;
  review: string[];
  progress: { cost: number; completed: number; total: number } | null;
  finished: boolean;
}

// Lines kept per list.
export const KEPT_LINES = 200;

export const emptyLive = (): MissionLive => ({ architect: [], tasks: {}, review: [], progress: null, finished: false });

function kept(lines: string[], line: string): string[] {
  const next = [...lines, line];
  return next.length > KEPT_LINES ? next.slice(next.length - KEPT_LINES) : next;
}

const arrow = (activity: McActivity) =>
  `${activity.type === 'tool_call' ? '→' : activity.type === 'tool_result' ? '←' : '·'} ${readableActivity(activity.summary)}`;

function withTask(live: MissionLive, taskId: string, change: (task: TaskLive) => TaskLive): MissionLive {
  const task = live.tasks[taskId] ?? { status: 'pending', lines: [], cost: null };
  return { ...live, tasks: { ...live.tasks, [taskId]: change(task) } };
}

// The state after one event; events of other missions (and of research) leave it as it is.
export function foldMcEvent(live: MissionLive, missionId: string, event: McEvent): MissionLive {
  if (event.type === 'plan_ready') return event.mission.id === missionId ? { ...live, finished: false } : live;
  if (!('missionId' in event) || event.missionId !== missionId) return live;
  switch (event.type) {
    case 'architect_activity':
      return { ...live, architect: kept(live.architect, arrow(event.activity)) };
    case 'task_started':
      return withTask(live, event.taskId, () => ({ status: 'running', lines: [], cost: null }));
    case 'task_activity':
      return withTask(live, event.taskId, (task) => ({ ...task, lines: kept(task.lines, arrow(event.activity)) }));
    case 'worker_text':
      return withTask(live, event.taskId, (task) => ({ ...task, lines: kept(task.lines, event.text) }));
    case 'task_completed':
      return withTask(live, event.taskId, (task) => ({ ...task, status: 'completed', cost: event.cost }));
    case 'task_failed':
      return withTask(live, event.taskId, (task) => ({ ...task, status: 'failed', lines: kept(task.lines, event.error) }));
    case 'progress':
      return { ...live, progress: { cost: event.cost, completed: event.completed, total: event.total } };
    case 'mission_completed':
      return { ...live, finished: true };
    case 'review_activity':
      return { ...live, review: kept(live.review, arrow(event.activity)) };
    default:
      return live;
  }
}
