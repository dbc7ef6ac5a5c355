#pragma once
// The agents' price tools on the program's price state: "crypto_prices" refreshes, then answers
// the cache's summary; "crypto_price_history" answers one asset's history.

#include <nlohmann/json.hpp>
#include <string>

namespace kestrune::commands::agent::executor_tools {

std::string crypto_prices_tool(const nlohmann::json& arguments);
std::string crypto_price_history_tool(const nlohmann::json& arguments);

}  // namespace kestrune::commands::agent::executor_tools
