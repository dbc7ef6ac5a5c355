#include "commands/agent/session/local_servers.h"

#include "base/logger.h"
#include "commands/agent/session/prompt_texts.h"
#include "commands/local_mcp/local_mcp_client.h"
#include "commands/local_mcp/route_tool_call.h"
#include "providers/tool_schema.h"

namespace kestrune::commands::agent::session {

using nlohmann::json;

std::vector<LocalMcpToolEntry> local_mcp_tool_entries(const local_mcp::ServerMap& servers) {
  std::vector<LocalMcpToolEntry> entries;
  for (auto& offered : local_mcp::offered_entries(servers)) {
    entries.push_back({std::move(offered.name), std::move(offered.route.server), std::move(offered.route.tool),
                       offered.info->description, offered.info->input_schema.value_or(json(nullptr))});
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
        // The client's text shows the server's words without the values of its own arguments and
        // environment, on the page and in the log alike.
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
    // The names are distinct (offered_tool_names): every tool gets its route.
    built.local_tools.emplace(entry.name, local_mcp::OfferedTool{entry.server, entry.tool});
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
      if (entry.server == server) run_names.push_back(entry.name);
    }
  }
  if (!run_names.empty()) built.prompt += fill(prompt_texts::kLocalMcpTools, {bulleted(run_names)});
}

void shape_own_tools_for_xai(PromptAndTools& built) {
  built.tools.change_own([](catalogue::ToolDefinition& tool) {
    if (!tool.is_object() || tool.value("type", "") != "function") return;
    if (auto parameters = tool.find("parameters"); parameters != tool.end()) {
      *parameters = providers::tool_schema::for_xai(providers::tool_schema::or_no_parameters(*parameters));
    }
  });
}

}  // namespace kestrune::commands::agent::session
