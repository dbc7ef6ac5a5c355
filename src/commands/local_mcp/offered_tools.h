#pragma once
// The local MCP tools one agent run was offered, by the name it offered each under
// ("lmcp_{server}_{tool}"): calls are routed by this table, never by cutting the name, so a server
// whose name holds "_" is reached, and a running server the run did not name is not.

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace kestrune::commands::local_mcp {

struct OfferedTool {
  std::string server;
  std::string tool;
};
using OfferedLocalTools = std::map<std::string, OfferedTool, std::less<>>;

inline std::string offered_tool_name(std::string_view server, std::string_view tool) {
  return "lmcp_" + std::string(server) + "_" + std::string(tool);
}

}  // namespace kestrune::commands::local_mcp
