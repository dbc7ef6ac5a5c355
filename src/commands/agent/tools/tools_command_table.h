#pragma once
// The agent tools' commands: the tool registry listing and saving an agent's plan.

#include "shell/command.h"

namespace kestrune::commands::agent::tools {

extern const shell::Command get_tool_registry_command, save_agent_plan_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"get_tool_registry", shell::Kind::Sync, &get_tool_registry_command},
    {"save_agent_plan", shell::Kind::Async, &save_agent_plan_command},
};

}  // namespace kestrune::commands::agent::tools
