#pragma once
// Swarm benchmarks. The area's slice of the command table: every command runs as a task.

#include "shell/command.h"

namespace kestrune::commands::swarm_bench {

extern const shell::Command sb_start_benchmark_command, sb_cancel_benchmark_command, sb_get_benchmark_command,
    sb_get_results_command, sb_get_run_summaries_command, sb_get_saved_runs_command, sb_load_saved_run_command,
    sb_delete_saved_run_command, sb_get_workspace_code_command, sb_get_leaderboard_command, sb_get_tasks_command,
    sb_get_task_detail_command, sb_save_task_command, sb_delete_task_command, sb_get_model_ratings_command,
    sb_save_model_rating_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"sb_cancel_benchmark", shell::Kind::Async, &sb_cancel_benchmark_command},
    {"sb_delete_saved_run", shell::Kind::Async, &sb_delete_saved_run_command},
    {"sb_delete_task", shell::Kind::Async, &sb_delete_task_command},
    {"sb_get_benchmark", shell::Kind::Async, &sb_get_benchmark_command},
    {"sb_get_leaderboard", shell::Kind::Async, &sb_get_leaderboard_command},
    {"sb_get_model_ratings", shell::Kind::Async, &sb_get_model_ratings_command},
    {"sb_get_results", shell::Kind::Async, &sb_get_results_command},
    {"sb_get_run_summaries", shell::Kind::Async, &sb_get_run_summaries_command},
    {"sb_get_saved_runs", shell::Kind::Async, &sb_get_saved_runs_command},
    {"sb_get_task_detail", shell::Kind::Async, &sb_get_task_detail_command},
    {"sb_get_tasks", shell::Kind::Async, &sb_get_tasks_command},
    {"sb_get_workspace_code", shell::Kind::Async, &sb_get_workspace_code_command},
    {"sb_load_saved_run", shell::Kind::Async, &sb_load_saved_run_command},
    {"sb_save_model_rating", shell::Kind::Async, &sb_save_model_rating_command},
    {"sb_save_task", shell::Kind::Async, &sb_save_task_command},
    {"sb_start_benchmark", shell::Kind::Async, &sb_start_benchmark_command},
};

}  // namespace kestrune::commands::swarm_bench
