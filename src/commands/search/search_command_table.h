#pragma once
// AI search. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::search {

extern const shell::Command ai_search_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"ai_search", shell::Kind::Async, &ai_search_command},
};

}  // namespace kestrune::commands::search
