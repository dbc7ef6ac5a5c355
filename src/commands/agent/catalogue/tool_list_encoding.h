#pragma once
// The compact JSON text of a tool list, as one array: the same bytes as encoding each value with
// nlohmann's dump() and joining them, written straight into one text. The provider loops send
// this with every request of a run.

#include <span>
#include <string>

#include "tools/tool_definition.h"

namespace kestrune::commands::agent::catalogue {

std::string encode_tool_list(std::span<const ToolDefinition> tools);
void append_tool_json(std::string& out, const ToolDefinition& value);

}  // namespace kestrune::commands::agent::catalogue
