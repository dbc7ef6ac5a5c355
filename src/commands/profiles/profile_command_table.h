#pragma once
// Agent profiles. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::profiles {

extern const shell::Command list_profiles_command, load_profile_command, save_profile_command, delete_profile_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"delete_profile", shell::Kind::Async, &delete_profile_command},
    {"list_profiles", shell::Kind::Async, &list_profiles_command},
    {"load_profile", shell::Kind::Async, &load_profile_command},
    {"save_profile", shell::Kind::Async, &save_profile_command},
};

}  // namespace kestrune::commands::profiles
