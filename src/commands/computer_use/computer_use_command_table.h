#pragma once
// Computer-use sessions and the browser check. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::computer_use {

extern const shell::Command computer_use_start_command, computer_use_stop_command, check_browser_available_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"check_browser_available", shell::Kind::Sync, &check_browser_available_command},
    {"computer_use_start", shell::Kind::Async, &computer_use_start_command},
    {"computer_use_stop", shell::Kind::Async, &computer_use_stop_command},
};

}  // namespace kestrune::commands::computer_use
