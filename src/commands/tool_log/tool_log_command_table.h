#pragma once
// The tool-use log: query, statistics and clearing. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::tool_log {

extern const shell::Command tool_log_query_command, tool_log_stats_command, tool_log_clear_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"tool_log_clear", shell::Kind::Async, &tool_log_clear_command},
    {"tool_log_query", shell::Kind::Async, &tool_log_query_command},
    {"tool_log_stats", shell::Kind::Async, &tool_log_stats_command},
};

}  // namespace kestrune::commands::tool_log
