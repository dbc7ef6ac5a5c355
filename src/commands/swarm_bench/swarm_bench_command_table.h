#pragma once
// Swarm benchmarks. The area's slice of the command table: every command runs as a task.

#include "shell/command.h"

namespace kestrune::commands::swarm_bench {

extern const shell::Command sb_get_tasks_command, sb_get_task_detail_command, sb_save_task_command,
    sb_delete_task_command, sb_get_model_ratings_command, sb_save_model_rating_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"sb_delete_task", shell::Kind::Async, &sb_delete_task_command},
    {"sb_get_model_ratings", shell::Kind::Async, &sb_get_model_ratings_command},
    {"sb_get_task_detail", shell::Kind::Async, &sb_get_task_detail_command},
    {"sb_get_tasks", shell::Kind::Async, &sb_get_tasks_command},
    {"sb_save_model_rating", shell::Kind::Async, &sb_save_model_rating_command},
    {"sb_save_task", shell::Kind::Async, &sb_save_task_command},
};

}  // namespace kestrune::commands::swarm_bench
