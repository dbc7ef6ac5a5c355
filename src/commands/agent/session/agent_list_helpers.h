#pragma once
// Readers of the flat tool and output lists the agent exchanges with models. Lenient: an item of
// the wrong shape is skipped, never an error.

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/hooks/hook_records.h"

namespace kestrune::commands::agent::session {

struct FunctionToolSpec {
  std::string name;
  std::string description;
  nlohmann::json parameters;
};

struct FunctionCallItem {
  std::string call_id;
  std::string name;
  std::string arguments;  // entity-decoded only where that turns non-JSON into JSON
};

// Every item except objects whose "type" is exactly "function".
std::vector<nlohmann::json> non_function_tools(std::span<const nlohmann::json> tools);
// A function tool's declaration; nothing for a server tool or an entry without a text name.
std::optional<FunctionToolSpec> function_tool_declaration(const nlohmann::json& tool);
std::vector<FunctionToolSpec> function_tool_declarations(std::span<const nlohmann::json> tools);
std::vector<FunctionCallItem> response_function_calls(std::span<const nlohmann::json> output);
std::vector<std::string> function_call_names(std::span<const FunctionCallItem> calls);
std::vector<const hooks::AgentHook*> stop_hooks(std::span<const hooks::AgentHook> hooks);

}  // namespace kestrune::commands::agent::session
