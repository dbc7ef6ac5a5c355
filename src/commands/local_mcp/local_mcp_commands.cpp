#include "commands/local_mcp/local_mcp_commands.h"

#include <mutex>
#include <utility>

#include "commands/local_mcp/local_mcp_client.h"

namespace kestrune::commands::local_mcp {

using nlohmann::json;

namespace {

// The server of that name taken out of the table, if any.
std::shared_ptr<state::LocalMcpServer> take_out(ServerTable& table, const std::string& name) {
  std::lock_guard lock(table.mutex);
  auto found = table.entries.find(name);
  if (found == table.entries.end()) return nullptr;
  auto server = std::move(found->second);
  table.entries.erase(found);
  return server;
}

std::shared_ptr<state::LocalMcpServer> find_server(ServerTable& table, const std::string& name) {
  std::lock_guard lock(table.mutex);
  auto found = table.entries.find(name);
  return found == table.entries.end() ? nullptr : found->second;
}

}  // namespace

// The table is locked only to take a server out or put one in: a server's handshake, its
// requests and its end happen outside, so the other commands never wait on a server.
std::expected<std::vector<agent::McpToolInfo>, std::string> start_local_server(ServerTable& table,
                                                                               LocalMcpServerConfig config) {
  const std::string name = config.name;
  end_server(take_out(table, name));
  auto server = connect_server(std::move(config));
  if (!server) return std::unexpected(server.error());
  auto tools = (*server)->tools;
  std::shared_ptr<state::LocalMcpServer> replaced;
  {
    std::lock_guard lock(table.mutex);
    auto& slot = table.entries[name];
    replaced = std::exchange(slot, std::move(*server));
  }
  end_server(replaced);
  return tools;
}

void stop_local_server(ServerTable& table, const std::string& name) { end_server(take_out(table, name)); }

void stop_all_local_servers(ServerTable& table) {
  ServerMap taken;
  {
    std::lock_guard lock(table.mutex);
    taken.swap(table.entries);
  }
  for (const auto& [name, server] : taken) end_server(server);
}

std::expected<std::vector<agent::McpToolInfo>, std::string> restart_local_server(ServerTable& table,
                                                                                 const std::string& name) {
  auto server = find_server(table, name);
  if (!server) return std::unexpected("MCP server '" + name + "' not found");
  return start_local_server(table, server->config);
}

std::vector<LocalMcpServerStatus> local_server_status(ServerTable& table) {
  std::lock_guard lock(table.mutex);
  std::vector<LocalMcpServerStatus> rows;
  // A server whose process ended stays in the table until it is stopped, shown as stopped.
  for (const auto& [name, server] : table.entries) {
    if (server->child && !server->child->exited()) {
      rows.push_back({name, true, server->tools, std::nullopt});
    } else {
      rows.push_back({name, false, server->tools, std::string(kServerExitedText)});
    }
  }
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
  auto found = find_server(table, server);
  if (!found) return std::unexpected("MCP server '" + server + "' not connected");
  auto answered = locked_rpc_request(*found, "tools/call", {{"arguments", arguments}, {"name", tool}});
  if (!answered) return std::unexpected(answered.error());
  json result = std::move(*answered);
  McpToolCallResult reply{call_result_text(result), false};
  if (result.is_object()) {
    auto flag = result.find("isError");
    reply.is_error = flag != result.end() && flag->is_boolean() && flag->get<bool>();
  }
  return reply;
}

}  // namespace kestrune::commands::local_mcp
