#pragma once
// The code scanners. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::scanner {

extern const shell::Command ai_scan_command, static_scan_command, concatenate_path_command, detect_stdlib_path_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"ai_scan", shell::Kind::Async, &ai_scan_command},
    {"concatenate_path", shell::Kind::Async, &concatenate_path_command},
    {"detect_stdlib_path", shell::Kind::Async, &detect_stdlib_path_command},
    {"static_scan", shell::Kind::Async, &static_scan_command},
};

}  // namespace kestrune::commands::scanner
