#pragma once
// The task queue: coding tasks run by the outside coding-agent program, several at a time. The
// area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::task_queue {

extern const shell::Command tq_create_queue_command, tq_add_task_command, tq_list_tasks_command,
    tq_start_queue_command, tq_pause_queue_command, tq_resume_queue_command, tq_cancel_queue_command,
    tq_cancel_task_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"tq_add_task", shell::Kind::Async, &tq_add_task_command},
    {"tq_cancel_queue", shell::Kind::Async, &tq_cancel_queue_command},
    {"tq_cancel_task", shell::Kind::Async, &tq_cancel_task_command},
    {"tq_create_queue", shell::Kind::Async, &tq_create_queue_command},
    {"tq_list_tasks", shell::Kind::Async, &tq_list_tasks_command},
    {"tq_pause_queue", shell::Kind::Async, &tq_pause_queue_command},
    {"tq_resume_queue", shell::Kind::Async, &tq_resume_queue_command},
    {"tq_start_queue", shell::Kind::Async, &tq_start_queue_command},
};

}  // namespace kestrune::commands::task_queue
