#pragma once
// The bodies of the local MCP commands, over the client and the application's server table.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/local_mcp/local_mcp_server.h"

namespace kestrune::commands::local_mcp {

// The status row's error of a server whose process has ended.
inline constexpr std::string_view kServerExitedText = "MCP server process exited";

struct LocalMcpServerStatus {
  std::string name;
  bool connected = true;
  std::vector<agent::McpToolInfo> tools;
  std::optional<std::string> error;
};
inline auto describe(records::For<LocalMcpServerStatus> r) {
  using R = LocalMcpServerStatus;
  return r.record("LocalMcpServerStatus", r.required("name", &R::name), r.required("connected", &R::connected),
                  r.required("tools", &R::tools), r.optional("error", &R::error));
}

struct McpToolCallResult {
  std::string content;
  bool is_error = false;
};
inline auto describe(records::For<McpToolCallResult> r) {
  return r.record("McpToolCallResult", r.required("content", &McpToolCallResult::content),
                  r.required("isError", &McpToolCallResult::is_error));
}

std::expected<std::vector<agent::McpToolInfo>, std::string> start_local_server(ServerTable& table,
                                                                               LocalMcpServerConfig config);
void stop_local_server(ServerTable& table, const std::string& name);
void stop_all_local_servers(ServerTable& table);
std::expected<std::vector<agent::McpToolInfo>, std::string> restart_local_server(ServerTable& table,
                                                                                 const std::string& name);
std::vector<LocalMcpServerStatus> local_server_status(ServerTable& table);
std::expected<McpToolCallResult, std::string> call_local_server_tool(ServerTable& table, const std::string& server,
                                                                     const std::string& tool,
                                                                     const nlohmann::json& arguments);

// The reply text of a tools/call result: its content texts joined with "\n", else the result as
// indented JSON.
std::string call_result_text(const nlohmann::json& result);

}  // namespace kestrune::commands::local_mcp
