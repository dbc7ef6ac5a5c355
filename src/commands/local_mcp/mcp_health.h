#pragma once
// The remote MCP health check: one GET to the server's address, timed to its response head, and
// the tool names its body lists, if any. No MCP is spoken.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::local_mcp {

struct McpHealthReport {
  bool reachable = false;
  std::uint64_t latency_ms = 0;
  std::optional<std::string> error;
  std::optional<std::vector<std::string>> tools;
};
inline auto describe(records::For<McpHealthReport> r) {
  using R = McpHealthReport;
  return r.record("McpHealthReport", r.required("reachable", &R::reachable), r.required("latencyMs", &R::latency_ms),
                  r.optional("error", &R::error), r.optional("tools", &R::tools));
}

// The names under "tools", else under "result"."tools"; none when neither lists a named tool.
std::optional<std::vector<std::string>> probe_tool_names(std::string_view body);

McpHealthReport mcp_server_health(const std::string& server_url, const std::optional<std::string>& authorization);

}  // namespace kestrune::commands::local_mcp
