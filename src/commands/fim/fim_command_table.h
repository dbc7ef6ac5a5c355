#pragma once
// Fill-in-the-middle completion. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::fim {

extern const shell::Command fim_complete_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"fim_complete", shell::Kind::Async, &fim_complete_command},
};

}  // namespace kestrune::commands::fim
