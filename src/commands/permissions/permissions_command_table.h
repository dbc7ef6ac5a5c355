#pragma once
// The approval mode, the user's answers to open questions and forgetting trusted tools. The
// area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::permissions {

extern const shell::Command set_permission_mode_command, get_permission_mode_command,
    agent_permission_response_command, agent_pseudo_response_command, reset_agent_permissions_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"agent_permission_response", shell::Kind::Async, &agent_permission_response_command},
    {"agent_pseudo_response", shell::Kind::Async, &agent_pseudo_response_command},
    {"get_permission_mode", shell::Kind::Async, &get_permission_mode_command},
    {"reset_agent_permissions", shell::Kind::Async, &reset_agent_permissions_command},
    {"set_permission_mode", shell::Kind::Async, &set_permission_mode_command},
};

}  // namespace kestrune::commands::permissions
