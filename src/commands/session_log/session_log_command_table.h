#pragma once
// Agent session logs. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::session_log {

extern const shell::Command list_session_logs_command, get_session_logs_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"get_session_logs", shell::Kind::Async, &get_session_logs_command},
    {"list_session_logs", shell::Kind::Async, &list_session_logs_command},
};

}  // namespace kestrune::commands::session_log
