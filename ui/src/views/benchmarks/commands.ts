// The native benchmark commands as the Benchmarks page calls them; records are the native
// declarations' (generated/commands.ts).

import { invoke } from '../../bridge';
import type { BenchmarkConfig, TaskSavePayload } from '../../generated/commands';

export type {
  BenchActivity,
  BenchmarkConfig,
  BenchmarkMode,
  BenchmarkResults,
  BenchmarkRun,
  BenchTask,
  BenchTaskDetail,
  ModelLeaderboardRow,
  ModelRating,
  RunSummary,
  SavedRunInfo,
  TaskAttempt,
  TaskCategory,
  TaskReview,
  TaskSavePayload,
  TeamMetrics,
  TeamState,
} from '../../generated/commands';

export const benchCommands = {
  tasks: () => invoke('sb_get_tasks', {}),
  detail: (id: string) => invoke('sb_get_task_detail', { id }),
  saveTask: (payload: TaskSavePayload) => invoke('sb_save_task', { payload }),
  deleteTask: (id: string) => invoke('sb_delete_task', { id }),
  ratings: () => invoke('sb_get_model_ratings', {}),
  saveRating: (model: string, rating: number, notes: string) => invoke('sb_save_model_rating', { model, rating, notes }),
  start: (config: BenchmarkConfig) => invoke('sb_start_benchmark', { config }),
  cancel: () => invoke('sb_cancel_benchmark', {}),
  current: () => invoke('sb_get_benchmark', {}),
  results: () => invoke('sb_get_results', {}),
  code: (teamId: string, taskId: string) => invoke('sb_get_workspace_code', { teamId, taskId }),
  savedRuns: () => invoke('sb_get_saved_runs', {}),
  loadRun: (id: string) => invoke('sb_load_saved_run', { id }),
  deleteRun: (id: string) => invoke('sb_delete_saved_run', { id }),
  summaries: () => invoke('sb_get_run_summaries', {}),
  leaderboard: () => invoke('sb_get_leaderboard', {}),
};

export const SWARM_BENCH_EVENT = 'swarm-bench-event';

export const CATEGORIES = ['data-structures', 'algorithms', 'concurrency', 'string-processing', 'systems'] as const;
export const DIFFICULTIES = ['easy', 'medium', 'hard'] as const;
