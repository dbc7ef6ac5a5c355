#include "commands/local_mcp/local_mcp_commands.h"

#include <mutex>

#include "commands/local_mcp/local_mcp_client.h"

namespace kestrune::commands::local_mcp {

using nlohmann::json;

std::expected<std::vector<agent::McpToolInfo>, std::string> start_local_server(ServerTable& table,
                                                                               LocalMcpServerConfig config) {
  std::lock_guard lock(table.mutex);
  return start_server(table.entries, std::move(config));
}

void stop_local_server(ServerTable& table, const std::string& name) {
  std::lock_guard lock(table.mutex);
  stop_server(table.entries, name);
}

void stop_all_local_servers(ServerTable& table) {
  std::lock_guard lock(table.mutex);
  std::vector<std::string> names;
  for (const auto& [name, server] : table.entries) names.push_back(name);
  for (const auto& name : names) stop_server(table.entries, name);
}

std::expected<std::vector<agent::McpToolInfo>, std::string> restart_local_server(ServerTable& table,
                                                                                 const std::string& name) {
  std::lock_guard lock(table.mutex);
  auto found = table.entries.find(name);
  if (found == table.entries.end()) return std::unexpected("MCP server '" + name + "' not found");
  LocalMcpServerConfig config = found->second->config;
  stop_server(table.entries, name);
  return start_server(table.entries, std::move(config));
}

std::vector<LocalMcpServerStatus> local_server_status(ServerTable& table) {
  std::lock_guard lock(table.mutex);
  std::vector<LocalMcpServerStatus> rows;
  for (const auto& [name, server] : table.entries) rows.push_back({name, true, server->tools, std::nullopt});
  return rows;
}

std::string call_result_text(const json& result) {
  if (result.is_object()) {
    if (auto content = result.find("content"); content != result.end() && content->is_array()) {
      std::string text;
      bool first = true;
      for (const auto& piece : agent::mcp_content_text(content->get<std::vector<json>>())) {
        if (!first) text += "\n";
        text += piece;
        first = false;
      }
      return text;
    }
  }
  return result.dump(2, ' ', false, json::error_handler_t::replace);
}

std::expected<McpToolCallResult, std::string> call_local_server_tool(ServerTable& table, const std::string& server,
                                                                     const std::string& tool, const json& arguments) {
  json result;
  {
    std::lock_guard lock(table.mutex);
    auto found = table.entries.find(server);
    if (found == table.entries.end()) return std::unexpected("MCP server '" + server + "' not connected");
    auto answered = rpc_request(*found->second, "tools/call", {{"arguments", arguments}, {"name", tool}});
    if (!answered) return std::unexpected(answered.error());
    result = std::move(*answered);
  }
  McpToolCallResult reply{call_result_text(result), false};
  if (result.is_object()) {
    auto flag = result.find("isError");
    reply.is_error = flag != result.end() && flag->is_boolean() && flag->get<bool>();
  }
  return reply;
}

}  // namespace kestrune::commands::local_mcp
