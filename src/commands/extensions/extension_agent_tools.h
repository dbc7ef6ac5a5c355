#pragma once
// "generate_extension" and the calls of user extension tools (names beginning "ext_"), both
// carried out by the extensions area.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

std::string generate_extension_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string extension_tool_call(std::string_view name, const nlohmann::json& arguments,
                                const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
