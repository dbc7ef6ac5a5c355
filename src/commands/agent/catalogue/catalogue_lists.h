#pragma once
// The tool lists an agent run offers a model. Each builder returns a fresh list.


#include "tools/tool_definition.h"

namespace kestrune::commands::agent::catalogue {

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
// The agent tools a built-in extension brings: "trading" (11) and "cloudflare_pages" (8).
ToolList trading_agent_tools();
ToolList cloudflare_pages_agent_tools();

}  // namespace kestrune::commands::agent::catalogue
