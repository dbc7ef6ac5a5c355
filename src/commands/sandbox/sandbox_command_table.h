#pragma once
// The container sandbox. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::sandbox {

extern const shell::Command sandbox_get_config_command, sandbox_set_config_command, sandbox_start_command,
    sandbox_stop_command, sandbox_status_cmd_command, sandbox_start_daemon_command, sandbox_detect_runtimes_command,
    sandbox_build_image_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"sandbox_get_config", shell::Kind::Async, &sandbox_get_config_command},
    {"sandbox_set_config", shell::Kind::Async, &sandbox_set_config_command},
    {"sandbox_start", shell::Kind::Async, &sandbox_start_command},
    {"sandbox_stop", shell::Kind::Async, &sandbox_stop_command},
    {"sandbox_status_cmd", shell::Kind::Async, &sandbox_status_cmd_command},
    {"sandbox_start_daemon", shell::Kind::Async, &sandbox_start_daemon_command},
    {"sandbox_detect_runtimes", shell::Kind::Async, &sandbox_detect_runtimes_command},
    {"sandbox_build_image", shell::Kind::Async, &sandbox_build_image_command},
};

}  // namespace kestrune::commands::sandbox
