#pragma once
// One tool declaration in the shape a provider expects: the messages shape for "anthropic", the
// strict chat-completions function shape for every other provider.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::commands::agent::agent_loop {

nlohmann::json tools_to_provider_schema(std::string_view provider, std::string name, std::string description,
                                        nlohmann::json properties, std::vector<std::string> required);

}  // namespace kestrune::commands::agent::agent_loop
