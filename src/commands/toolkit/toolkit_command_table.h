#pragma once
// The toolkit folder listing. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::toolkit {

extern const shell::Command scan_toolkit_dir_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"scan_toolkit_dir", shell::Kind::Async, &scan_toolkit_dir_command},
};

}  // namespace kestrune::commands::toolkit
