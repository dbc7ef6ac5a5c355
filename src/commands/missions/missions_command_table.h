#pragma once
// Service missions: planned by the architect or imported from a task list, re-planned (also by
// chat with the architect), executed, listed, read, paused and cancelled, their worker logs and
// shared context.
// The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::missions {

extern const shell::Command mission_chat_architect_command, mission_create_command, mission_create_direct_command, mission_execute_command, mission_update_plan_command, mission_list_command, mission_get_command, mission_pause_command, mission_cancel_command,
    mission_get_worker_log_command, mission_update_context_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"mission_cancel", shell::Kind::Async, &mission_cancel_command},
    {"mission_chat_architect", shell::Kind::Async, &mission_chat_architect_command},
    {"mission_create", shell::Kind::Async, &mission_create_command},
    {"mission_create_direct", shell::Kind::Async, &mission_create_direct_command},
    {"mission_execute", shell::Kind::Async, &mission_execute_command},
    {"mission_get", shell::Kind::Async, &mission_get_command},
    {"mission_get_worker_log", shell::Kind::Async, &mission_get_worker_log_command},
    {"mission_list", shell::Kind::Async, &mission_list_command},
    {"mission_pause", shell::Kind::Async, &mission_pause_command},
    {"mission_update_context", shell::Kind::Async, &mission_update_context_command},
    {"mission_update_plan", shell::Kind::Async, &mission_update_plan_command},
};

}  // namespace kestrune::commands::missions
