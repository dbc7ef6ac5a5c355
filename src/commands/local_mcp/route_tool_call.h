#pragma once
// One tool call of an agent turn: a "lmcp_{server}_{tool}" name goes to that local MCP server as
// "tools/call"; every other name to the run's tool runner, with a diff for the edit tools and a
// telemetry row. Timed and capped; never fails (every failure is the output text).

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/local_mcp/local_mcp_server.h"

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
};

// Runs a non-MCP tool (the run's `run_sandbox_code` with its context bound).
using ToolRunnerFn =
    std::function<std::string(const std::string& name, const std::string& arguments, const std::string& call_id)>;

// (server, tool) of a local MCP name, or nothing when the name has no "_" after the prefix.
std::optional<std::pair<std::string, std::string>> split_local_tool_name(std::string_view name);
bool is_local_tool_name(std::string_view name);

// The text of a tools/call result: content texts joined by "\n" (images as a short line, the
// images themselves attached for the model's loop to take), else the result as indented JSON;
// "MCP Error: " before it when isError is true.
std::string tool_result_text(const nlohmann::json& result);

// The tools/call round trip under the server's lock, as the model's output text (not capped).
std::string call_local_tool(ServerTable& table, std::string_view name, const std::string& arguments);

ToolCallOutcome route_agent_tool_call(const RoutedCall& call, ServerTable& table, const ToolRunnerFn& run_tool);

}  // namespace kestrune::commands::local_mcp
