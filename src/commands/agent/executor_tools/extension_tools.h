#pragma once
// "generate_extension" and the calls of user extension tools (names beginning "ext_").
//
// Running an extension's tool belongs to the extensions area, which installs its runner with
// `set_extension_tool_runner`; until then an "ext_" call answers "Unknown tool: {name}".

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/agent/tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

using ExtensionToolRunner =
    std::function<std::expected<std::string, std::string>(const std::string& name, const nlohmann::json& arguments)>;
void set_extension_tool_runner(ExtensionToolRunner runner);

std::string generate_extension_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string extension_tool_call(std::string_view name, const nlohmann::json& arguments,
                                const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
