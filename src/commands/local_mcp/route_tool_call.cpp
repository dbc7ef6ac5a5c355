#include "commands/local_mcp/route_tool_call.h"

#include <algorithm>
#include <chrono>

#include "tools/project_paths.h"
#include "tools/agent_utilities.h"
#include "commands/edit_tools/file_text.h"
#include "commands/edit_tools/unified_diff.h"
#include "commands/local_mcp/local_mcp_client.h"
#include "commands/permissions/tool_result_filter.h"
#include "base/logger.h"
#include "commands/usage/usage_store.h"

namespace kestrune::commands::local_mcp {
namespace {

using nlohmann::json;
constexpr std::string_view kPrefix = "lmcp_";

std::uint64_t millis_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

json parse_object_or_empty(std::string_view text) {
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_discarded() ? json::object() : parsed;
}

std::string text_arg(const json& arguments, const char* key) {
  if (!arguments.is_object()) return {};
  auto found = arguments.find(key);
  return found != arguments.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::string> embedded_diff(const std::string& output, std::string_view failure_prefix) {
  if (output.starts_with(failure_prefix)) return std::nullopt;
  const auto at = output.find("\n--- a/");
  if (at == std::string::npos) return std::nullopt;
  return output.substr(at + 1);
}

}  // namespace

bool is_local_tool_name(std::string_view name) { return name.starts_with(kPrefix); }

std::optional<std::pair<std::string, std::string>> split_local_tool_name(std::string_view name) {
  if (!is_local_tool_name(name)) return std::nullopt;
  const std::string_view rest = name.substr(kPrefix.size());
  const auto underscore = rest.find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(rest.substr(0, underscore)), std::string(rest.substr(underscore + 1))};
}

std::string tool_result_text(const json& result) {
  const bool object = result.is_object() && !result.empty();
  std::string text;
  std::vector<providers::ToolImage> images;
  if (object && result.contains("content") && result["content"].is_array()) {
    auto output = agent::mcp_content_for_model(result["content"].get<std::vector<json>>());
    text = std::move(output.text);
    images = std::move(output.images);
  } else {
    try {
      text = result.dump(2);
    } catch (const json::exception&) {
      text.clear();
    }
  }
  if (object && result.contains("isError") && result["isError"] == true) text = "MCP Error: " + text;
  return providers::attach_tool_images(std::move(text), images);
}

std::vector<OfferedEntry> offered_entries(const ServerMap& servers) {
  std::vector<std::string> server_names;
  for (const auto& [name, server] : servers) server_names.push_back(name);
  std::sort(server_names.begin(), server_names.end());
  std::vector<OfferedEntry> entries;
  std::vector<OfferedTool> routes;
  for (const auto& server_name : server_names) {
    for (const auto& tool : servers.at(server_name)->tools) {
      entries.push_back({{}, {server_name, tool.name}, &tool});
      routes.push_back(entries.back().route);
    }
  }
  auto names = offered_tool_names(routes);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].name = std::move(names[i]);
  return entries;
}

OfferedLocalTools offered_tools_of(const ServerMap& servers) {
  OfferedLocalTools offered;
  for (auto& entry : offered_entries(servers)) offered.emplace(std::move(entry.name), std::move(entry.route));
  return offered;
}

std::string refused_server_name(ServerTable& table, std::string_view name) {
  OfferedLocalTools running;
  {
    std::lock_guard lock(table.mutex);
    running = offered_tools_of(table.entries);
  }
  if (auto found = running.find(name); found != running.end()) return found->second.server;
  if (auto cut = split_local_tool_name(name)) return cut->first;
  return std::string(name.substr(kPrefix.size()));
}

std::expected<std::shared_ptr<state::LocalMcpServer>, std::string> RunServers::server_for(ServerTable& table,
                                                                                         const std::string& name,
                                                                                         std::stop_token stop) {
  const auto in_table = [&]() -> std::shared_ptr<state::LocalMcpServer> {
    std::lock_guard lock(table.mutex);
    auto found = table.entries.find(name);
    return found == table.entries.end() ? nullptr : found->second;
  };
  auto server = in_table();
  if (!server) return std::unexpected("MCP server '" + name + "' not connected");
  if (!server_gone(*server)) return server;
  std::lock_guard lock(mutex_);
  // Another call of this run may have started it again meanwhile, or another run.
  server = in_table();
  if (!server) return std::unexpected("MCP server '" + name + "' not connected");
  // Its start again failed: the run's later calls say so as the first did.
  if (auto failed = failed_.find(name); failed != failed_.end() && failed->second.server.lock() == server)
    return std::unexpected(failed->second.text);
  if (!server_gone(*server) || !started_again_.insert(name).second) return server;

  // How the old one ended; its last words are from the life before, not why it is gone.
  const std::string before = "(" + server_end(*server).status + ")";
  StartFailure again;
  auto fresh = connect_server(server->config, server->root, stop, &again);
  if (!fresh) {
    // The program that had gone is reaped; it stays in the table, stopped, until the user stops or
    // starts it.
    end_server(server);
    if (stop.stop_requested()) return std::unexpected(std::string(kCancelledText));
    // The model learns how the new start ended, and nothing of what the server wrote or answered;
    // the user's log has the server's words, less its own keys.
    std::string text = "MCP server '" + name + "' had exited " + before + "; started again, ";
    std::string logged = text + "it ";
    if (again.end.status.empty()) {
      text += "it failed: " + again.told;
      logged += "failed: " + fresh.error();
    } else {
      text += ending_words(again.end);
      logged += "exited at once " + end_text(again.end);
    }
    if (notice_) notice_("Local MCP '" + name + "': " + logged, true);
    failed_[name] = {server, text};
    return std::unexpected(std::move(text));
  }
  std::shared_ptr<state::LocalMcpServer> late;
  {
    std::lock_guard table_lock(table.mutex);
    auto found = table.entries.find(name);
    if (found != table.entries.end() && found->second == server) {
      found->second = *fresh;
    } else {
      // Stopped or started again elsewhere meanwhile: what the table holds now stays.
      late = std::move(*fresh);
    }
  }
  if (late) {
    end_server(late);
    server = in_table();
    if (!server) return std::unexpected("MCP server '" + name + "' not connected");
  } else {
    end_server(server);  // the program is gone: this reaps it
    server = std::move(*fresh);
  }
  base::logger_for(std::string(kLogTarget))->warn("MCP server '{}' had exited {}; started it again", name, before);
  if (notice_) notice_("Local MCP '" + name + "' had exited " + before + "; started it again", false);
  return server;
}

namespace {

// The server's answer to the call, or why there is none.
std::string local_tool_text(ServerTable& table, const OfferedLocalTools& offered, std::string_view name,
                            const std::string& arguments, std::stop_token stop, RunServers* run) {
  if (!split_local_tool_name(name)) return "Error: malformed local MCP tool name '" + std::string(name) + "'";
  auto route = offered.find(name);
  // A tool of a server this run did not name is as unreachable as one of a server not running.
  if (route == offered.end()) {
    return "Error calling MCP tool: MCP server '" + refused_server_name(table, name) + "' not connected";
  }
  const json params = {{"arguments", parse_object_or_empty(arguments)}, {"name", route->second.tool}};
  std::shared_ptr<state::LocalMcpServer> server;
  if (run) {
    auto found = run->server_for(table, route->second.server, stop);
    if (!found) return "Error calling MCP tool: " + found.error();
    server = std::move(*found);
  } else {
    std::lock_guard lock(table.mutex);
    auto found = table.entries.find(route->second.server);
    if (found == table.entries.end()) {
      return "Error calling MCP tool: MCP server '" + route->second.server + "' not connected";
    }
    server = found->second;
  }
  auto reply = locked_rpc_request(*server, "tools/call", params, stop);
  if (!reply) {
    // A server that went away says how, not only that its pipe broke; one stopped on purpose or
    // a call stopped by its run says that.
    if (reply.error() != kCancelledText && reply.error() != kServerStoppedText && server_gone(*server)) {
      return "Error calling MCP tool: MCP server '" + route->second.server + "' went away: " +
             ending_words(server_end(*server));
    }
    return "Error calling MCP tool: " + reply.error();
  }
  return tool_result_text(*reply);
}

}  // namespace

std::string call_local_tool(ServerTable& table, const OfferedLocalTools& offered, std::string_view name,
                            const std::string& arguments, std::stop_token stop, RunServers* run,
                            std::string_view folder) {
  // A server's text passes the filter of every tool result, as a built-in tool's does.
  return permissions::shown_tool_result(name, arguments, local_tool_text(table, offered, name, arguments, stop, run),
                                        folder);
}

ToolCallOutcome route_agent_tool_call(const RoutedCall& call, ServerTable& table, const OfferedLocalTools& offered,
                                      const ToolRunnerFn& run_tool, RunServers* run) {
  const auto start = std::chrono::steady_clock::now();
  ToolCallOutcome outcome{call.tool_call_id, call.tool_name, call.arguments, {}, std::nullopt, 0};
  if (is_local_tool_name(call.tool_name)) {
    const bool malformed = !split_local_tool_name(call.tool_name);
    outcome.output = call_local_tool(table, offered, call.tool_name, call.arguments, call.stop, run, call.sandbox_root);
    outcome.duration_ms = millis_since(start);
    if (!malformed) {
      // The cap is the text's; the images stay whole behind it.
      auto taken = providers::take_tool_images(outcome.output);
      outcome.output = providers::attach_tool_images(agent::utilities::cap_tool_output(std::move(taken.text)),
                                                     taken.images);
    }
    return outcome;
  }

  std::optional<std::string> old_text;
  json arguments;
  if (call.tool_name == "write_file") {
    arguments = parse_object_or_empty(call.arguments);
    const std::string path = agent::tools::resolve_sandbox_path(text_arg(arguments, "path"), call.sandbox_root);
    if (auto read = edit_tools::read_text_file(path)) old_text = std::move(*read);
  }
  std::string output = run_tool(call.tool_name, call.arguments, call.tool_call_id);
  if (call.tool_name == "write_file") {
    // A refused write changed no file: it shows no diff.
    if (!output.starts_with("Error") && !output.starts_with("BLOCKED")) {
      auto diff = edit_tools::unified_diff(text_arg(arguments, "path"), old_text.value_or(""),
                                           text_arg(arguments, "content"), 3);
      if (diff.find_first_of("+-") != std::string::npos) outcome.diff = std::move(diff);
    }
  } else if (call.tool_name == "edit_file" || call.tool_name == "search_and_replace_in_file") {
    outcome.diff = embedded_diff(output, "EDIT FAILED");
  } else if (call.tool_name == "replace_lines") {
    outcome.diff = embedded_diff(output, "REPLACE_LINES FAILED");
  }
  outcome.duration_ms = millis_since(start);
  const bool success = !output.starts_with("Error") && !output.starts_with("BLOCKED");
  usage::record_tool_telemetry(call.session_id, call.tool_name, outcome.duration_ms, output.size(), success);
  outcome.output = agent::utilities::cap_tool_output(std::move(output));
  return outcome;
}

}  // namespace kestrune::commands::local_mcp
