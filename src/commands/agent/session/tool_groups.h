#pragma once
// Where each tool of a run's list comes from, in the words the user knows it by: a local MCP
// server by its name, an extension, or one of the app's own tool sets. A service's limit on the
// number of tools is told by these groups, so that the user sees what to turn off.

#include <string>
#include <string_view>

#include "commands/agent/session/session_prompt.h"

namespace kestrune::commands::agent::session {

// "MCP server 'memory'", "browser and web search", "extensions", ...
std::string tool_group(const PromptAndTools& built, std::string_view name);

}  // namespace kestrune::commands::agent::session
