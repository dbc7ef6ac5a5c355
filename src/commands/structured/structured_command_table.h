#pragma once
// Structured output. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::structured {

extern const shell::Command structured_generate_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"structured_generate", shell::Kind::Async, &structured_generate_command},
};

}  // namespace kestrune::commands::structured
