#pragma once
// The agent run command.

#include "shell/command.h"

namespace kestrune::commands::agent::session {

extern const shell::Command agent_run_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"agent_run", shell::Kind::Async, &agent_run_command},
};

}  // namespace kestrune::commands::agent::session
