#pragma once
// The eleven "trading_" branches: the user's broker account read and acted on, one broker call
// per tool, answered as plain text headed by the account's mode (PAPER or LIVE).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/executor.h"

namespace kestrune::commands::agent::executor_tools {

// The broker settings as read for one call.
struct BrokerSettings {
  std::optional<std::string> key_id;
  std::optional<std::string> secret_key;
  bool paper = true;
};

std::string trading_tool(std::string_view name, const nlohmann::json& arguments, const BrokerSettings& settings);

// Registers the eleven branches on the application's broker settings.
bool register_trading_tools(tools::ToolExecutor& executor);

}  // namespace kestrune::commands::agent::executor_tools
