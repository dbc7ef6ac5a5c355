#pragma once
// Local MCP servers started from the page (start, stop, restart, status, one tool call) and the
// remote MCP health check. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::local_mcp {

extern const shell::Command local_mcp_start_command, local_mcp_stop_command, local_mcp_stop_all_command,
    local_mcp_restart_command, local_mcp_status_command, local_mcp_call_tool_command, mcp_server_health_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"local_mcp_call_tool", shell::Kind::Async, &local_mcp_call_tool_command},
    {"local_mcp_restart", shell::Kind::Async, &local_mcp_restart_command},
    {"local_mcp_start", shell::Kind::Async, &local_mcp_start_command},
    {"local_mcp_status", shell::Kind::Async, &local_mcp_status_command},
    {"local_mcp_stop", shell::Kind::Async, &local_mcp_stop_command},
    {"local_mcp_stop_all", shell::Kind::Async, &local_mcp_stop_all_command},
    {"mcp_server_health", shell::Kind::Async, &mcp_server_health_command},
};

}  // namespace kestrune::commands::local_mcp
