#pragma once
// The task board of a sandbox, for the page. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::tasks {

extern const shell::Command task_create_command, task_get_command, task_update_command, task_delete_command,
    task_list_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"task_create", shell::Kind::Async, &task_create_command},
    {"task_delete", shell::Kind::Async, &task_delete_command},
    {"task_get", shell::Kind::Async, &task_get_command},
    {"task_list", shell::Kind::Async, &task_list_command},
    {"task_update", shell::Kind::Async, &task_update_command},
};

}  // namespace kestrune::commands::tasks
