#pragma once
// One tool call of an agent turn: a local MCP name the run was offered goes to its server as
// "tools/call"; every other name to the run's tool runner, with a diff for the edit tools and a
// telemetry row. Timed and capped; never fails (every failure is the output text).

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "commands/local_mcp/local_mcp_server.h"
#include "commands/local_mcp/offered_tools.h"

namespace kestrune::commands::local_mcp {

struct ToolCallOutcome {
  std::string tool_call_id;
  std::string tool_name;
  std::string arguments;
  std::string output;
  std::optional<std::string> diff;
  std::uint64_t duration_ms = 0;
};

struct RoutedCall {
  std::string tool_call_id;
  std::string tool_name;
  std::string arguments;
  std::string sandbox_root;
  std::string session_id;
  std::stop_token stop;  // the run's: its Stop withdraws a local MCP call at once
};

// Runs a non-MCP tool (the run's `run_sandbox_code` with its context bound).
using ToolRunnerFn =
    std::function<std::string(const std::string& name, const std::string& arguments, const std::string& call_id)>;

// (server, tool) of a local MCP name cut at its first "_" after the prefix, or nothing when it has
// none (a malformed name). Calls are routed by the run's offered table, never by this cut.
std::optional<std::pair<std::string, std::string>> split_local_tool_name(std::string_view name);

// The server a refused local MCP name names: the one the running servers' table offers it under
// (a server this run did not name), else the text before the name's first "_" after "lmcp_".
std::string refused_server_name(ServerTable& table, std::string_view name);
bool is_local_tool_name(std::string_view name);

// The text of a tools/call result: content texts joined by "\n" (images as a short line, the
// images themselves attached for the model's loop to take), else the result as indented JSON;
// "MCP Error: " before it when isError is true.
std::string tool_result_text(const nlohmann::json& result);

// One tool of a running server under the name a run is offered it.
struct OfferedEntry {
  std::string name;
  OfferedTool route;
  const agent::McpToolInfo* info;  // the server's listing of it; lives as long as the server
};

// Every tool of every server in the map, servers in name order and each server's tools as it
// listed them, under the names offered_tool_names gives that list.
std::vector<OfferedEntry> offered_entries(const ServerMap& servers);

// The same as a table from name to route.
OfferedLocalTools offered_tools_of(const ServerMap& servers);

// What one agent run keeps of the local servers it calls. A server the run finds gone (its
// program ended since it was started, by another run or the page) is started again in its place
// in the table, once in the run, at the first of the run's calls that finds it so; `notice` is told
// each time, for the run's activity log. Where the start again fails, the gone program is reaped
// (the server stays in the table, stopped) and the run's later calls to it fail as that first one
// did, with how the new start ended: how its program ended (ending_words), or, where it stayed up,
// the step that failed in the client's words (StartFailure), nothing the server wrote or answered.
// Shared by the run's calls, which may run at once.
class RunServers {
 public:
  using Notice = std::function<void(const std::string& text, bool failed)>;
  explicit RunServers(Notice notice = {}) : notice_(std::move(notice)) {}

  // The server to call under `name`: the table's, started again first when it has gone and the
  // run has not yet done so; or the failure text of a start again that failed.
  std::expected<std::shared_ptr<state::LocalMcpServer>, std::string> server_for(ServerTable& table,
                                                                               const std::string& name,
                                                                               std::stop_token stop);

 private:
  std::mutex mutex_;  // one start at a time; a call of the run waits for one in progress
  std::set<std::string> started_again_;
  // The servers whose start again failed, as the table held them then, with what their calls say.
  struct Failed {
    std::weak_ptr<state::LocalMcpServer> server;
    std::string text;
  };
  std::map<std::string, Failed> failed_;
  Notice notice_;
};

// The tools/call round trip under the server's lock, as the model's output text (not capped). A
// name the run was not offered is refused as a server that is not connected, named by
// refused_server_name. A stop of `stop` withdraws the call (see rpc_request). With `run`, a server
// that has gone is started again as RunServers says. A call that fails because its server has
// gone says how the server's program ended (ending_words), nothing of what it wrote. The text
// has passed the filter of every tool result (permissions::shown_tool_result), for the run's
// project `folder` (empty: the folders known already).
std::string call_local_tool(ServerTable& table, const OfferedLocalTools& offered, std::string_view name,
                            const std::string& arguments, std::stop_token stop = {}, RunServers* run = nullptr,
                            std::string_view folder = {});

ToolCallOutcome route_agent_tool_call(const RoutedCall& call, ServerTable& table, const OfferedLocalTools& offered,
                                      const ToolRunnerFn& run_tool, RunServers* run = nullptr);

}  // namespace kestrune::commands::local_mcp
