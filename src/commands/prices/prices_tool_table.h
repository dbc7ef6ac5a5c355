#pragma once
// The agents' price tools: current crypto prices and one asset's history. The area's slice of the tool table.

#include "commands/prices/price_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::prices {

agent::catalogue::ToolDefinition crypto_prices_definition(),
    crypto_price_history_definition();

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
using agent::tools::bind;
namespace run = agent::executor_tools;
}  // namespace tool_slice

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"crypto_prices", "crypto", "Crypto Prices", tool_slice::allowed, nullptr, &crypto_prices_definition,
     {tool_slice::OfferedList::crypto, 0}, 65, tool_slice::bind<&tool_slice::run::crypto_prices_tool>},
    {"crypto_price_history", "crypto", "Crypto History", tool_slice::allowed, nullptr,
     &crypto_price_history_definition, {tool_slice::OfferedList::crypto, 1}, 66,
     tool_slice::bind<&tool_slice::run::crypto_price_history_tool>},
};

}  // namespace kestrune::commands::prices
