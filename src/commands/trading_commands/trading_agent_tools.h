#pragma once
// The eleven "trading_" branches: the user's broker account read and acted on, one broker call
// per tool, answered as plain text headed by the account's mode (PAPER or LIVE).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/tool_call_context.h"

namespace kestrune::commands::trading_commands {

// The broker settings as read for one call.
struct BrokerSettings {
  std::optional<std::string> key_id;
  std::optional<std::string> secret_key;
  bool paper = true;
};

std::string trading_tool(std::string_view name, const nlohmann::json& arguments, const BrokerSettings& settings);

// The tools' body: the named tool on the application's broker settings.
std::string trading_tool_call(std::string_view name, const nlohmann::json& arguments,
                              const agent::tools::ExecutorContext& context);

}  // namespace kestrune::commands::trading_commands
