#pragma once
// Sign-in to the maker's service. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::auth {

extern const shell::Command google_auth_start_command, apple_auth_start_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"apple_auth_start", shell::Kind::Async, &apple_auth_start_command},
    {"google_auth_start", shell::Kind::Async, &google_auth_start_command},
};

}  // namespace kestrune::commands::auth
