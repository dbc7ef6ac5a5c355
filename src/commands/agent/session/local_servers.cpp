#include "commands/agent/session/local_servers.h"

#include <algorithm>

#include "base/logger.h"
#include "commands/agent/session/prompt_texts.h"
#include "commands/local_mcp/local_mcp_client.h"

namespace kestrune::commands::agent::session {

using nlohmann::json;

std::vector<LocalMcpToolEntry> local_mcp_tool_entries(const local_mcp::ServerMap& servers) {
  std::vector<std::string> server_names;
  for (const auto& [name, server] : servers) server_names.push_back(name);
  std::sort(server_names.begin(), server_names.end());
  std::vector<LocalMcpToolEntry> entries;
  for (const auto& server_name : server_names) {
    for (const auto& tool : servers.at(server_name)->tools) {
      entries.push_back({local_mcp::offered_tool_name(server_name, tool.name), server_name, tool.name, tool.description,
                         tool.input_schema.value_or(json(nullptr))});
    }
  }
  return entries;
}

void add_local_servers(const AgentRequest& request, local_mcp::ServerTable& table, PromptAndTools& built,
                       const AgentEvents& events, const ServerApproval& approve, const std::string& project,
                       std::stop_token stop) {
  if (request.tool_profile == "planning" || !request.local_mcp_servers || request.local_mcp_servers->empty()) return;
  // The table is locked only to look and to put a server in: the user's approval and a server's
  // handshake happen outside it, so other runs' calls and the status never wait on them.
  const auto running = [&table](const std::string& name) {
    std::lock_guard lock(table.mutex);
    return table.entries.contains(name);
  };
  std::vector<std::string> server_names;
  for (const auto& config : *request.local_mcp_servers) {
    // A stopped run ends before its first turn: it needs no more servers, and one whose start it
    // ended did not fail.
    if (stop.stop_requested()) break;
    if (!running(config.name)) {
      std::string failure;
      if (approve && !approve(config)) {
        failure = "not approved";
      } else if (auto started = local_mcp::connect_server(
                     config, project.empty() ? std::nullopt : std::optional(project), stop);
                 !started) {
        if (stop.stop_requested()) break;
        failure = started.error();
      } else {
        std::shared_ptr<state::LocalMcpServer> late;
        {
          std::lock_guard lock(table.mutex);
          // Another run started one of that name meanwhile: the first one in stays.
          if (!table.entries.try_emplace(config.name, *started).second) late = std::move(*started);
        }
        local_mcp::end_server(late);
      }
      if (!failure.empty()) {
        base::logger_for("kestrune_lib::commands::agent")
            ->error("Failed to start local MCP server '{}': {}", config.name, failure);
        events.error("Local MCP '" + config.name + "' failed to start: " + failure);
        continue;
      }
    }
    server_names.push_back(config.name);
  }
  std::lock_guard lock(table.mutex);
  local_mcp::ServerMap named;
  for (const auto& server : server_names) {
    if (auto found = table.entries.find(server); found != table.entries.end()) named.insert(*found);
  }
  const auto entries = local_mcp_tool_entries(named);
  for (const auto& entry : entries) {
    // One name, one route: a later tool that reads the same ("a" with "b_c", "a_b" with "c") is
    // left out.
    if (!built.local_tools.try_emplace(entry.name, local_mcp::OfferedTool{entry.server, entry.tool}).second) {
      base::logger_for("kestrune_lib::commands::agent")
          ->warn("Local MCP tool '{}' of '{}' not offered: another server's tool has that name", entry.tool,
                 entry.server);
      continue;
    }
    json tool = {{"type", "function"}, {"name", entry.name}};
    if (entry.description) tool["description"] = *entry.description;
    tool["parameters"] = entry.input_schema.is_null()
                             ? json{{"type", "object"}, {"properties", json::object()}, {"additionalProperties", false}}
                             : entry.input_schema;
    built.tools.push_back(std::move(tool));
  }
  std::vector<std::string> run_names;
  for (const auto& server : server_names) {
    for (const auto& entry : entries) {
      auto offered = built.local_tools.find(entry.name);
      if (entry.server == server && offered->second.server == server && offered->second.tool == entry.tool) {
        run_names.push_back(entry.name);
      }
    }
  }
  if (!run_names.empty()) built.prompt += fill(prompt_texts::kLocalMcpTools, {bulleted(run_names)});
}

}  // namespace kestrune::commands::agent::session
