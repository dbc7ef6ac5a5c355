#pragma once
// One tool definition offered to a model. A tool is a server tool ({"type": name}, run by the
// model's provider) or a function tool: "type" "function", "name", "description" and "parameters",
// a JSON schema of its arguments. Values are nlohmann::json, so every object encodes with its keys
// in ascending byte order and descriptions stay UTF-8.

#include <nlohmann/json.hpp>
#include <vector>

namespace kestrune::commands::agent::catalogue {

using ToolDefinition = nlohmann::json;
using ToolList = std::vector<ToolDefinition>;

}  // namespace kestrune::commands::agent::catalogue
