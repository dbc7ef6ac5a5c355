#pragma once
// The tool lists an agent run offers a model. A tool is a server tool ({"type": name}, run by the
// model's provider) or a function tool: "type" "function", "name", "description" and "parameters",
// a JSON schema of its arguments. Values are nlohmann::json, so every object encodes with its keys
// in ascending byte order and descriptions stay UTF-8. Each builder returns a fresh list.

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace kestrune::commands::agent::catalogue {

using ToolDefinition = nlohmann::json;
using ToolList = std::vector<ToolDefinition>;

// The main catalogue: "code_execution" and "web_search", then 57 function tools in a fixed order.
ToolList build_agent_tools();
// The five task board tools, appended after the main catalogue and ending the planning set.
ToolList task_board_tools();
// The whole list of a run whose tool profile is "planning" (16 entries).
ToolList planning_profile_tools();
// Browser automation, web search and notes (13 entries).
ToolList browser_and_search_tools();
// "crypto_prices" and "crypto_price_history".
ToolList crypto_tools();
// The agent tools a built-in extension brings: "trading" (11) and "cloudflare_pages" (8); any other
// id gives the empty list.
ToolList builtin_extension_tools(std::string_view id);
ToolList trading_agent_tools();
ToolList cloudflare_pages_agent_tools();

}  // namespace kestrune::commands::agent::catalogue
