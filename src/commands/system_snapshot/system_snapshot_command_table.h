#pragma once
// The system snapshot. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::system_snapshot {

extern const shell::Command generate_system_snapshot_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"generate_system_snapshot", shell::Kind::Async, &generate_system_snapshot_command},
};

}  // namespace kestrune::commands::system_snapshot
