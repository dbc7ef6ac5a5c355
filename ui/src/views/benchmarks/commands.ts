// The native benchmark commands as the Benchmarks page calls them; records are the native
// declarations' (generated/commands.ts).

import { invoke } from '../../bridge';
import type { TaskSavePayload } from '../../generated/commands';

export type { BenchTask, BenchTaskDetail, ModelRating, TaskSavePayload } from '../../generated/commands';

export const benchCommands = {
  tasks: () => invoke('sb_get_tasks', {}),
  detail: (id: string) => invoke('sb_get_task_detail', { id }),
  saveTask: (payload: TaskSavePayload) => invoke('sb_save_task', { payload }),
  deleteTask: (id: string) => invoke('sb_delete_task', { id }),
  ratings: () => invoke('sb_get_model_ratings', {}),
  saveRating: (model: string, rating: number, notes: string) => invoke('sb_save_model_rating', { model, rating, notes }),
};

export const CATEGORIES = ['data-structures', 'algorithms', 'concurrency', 'string-processing', 'systems'] as const;
export const DIFFICULTIES = ['easy', 'medium', 'hard'] as const;
