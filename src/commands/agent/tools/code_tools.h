#pragma once
// The executor's "execute_command" and "execute_code" branches over the shell and code toolkits.

#include <nlohmann/json.hpp>
#include <string>

#include "tools/executor.h"
#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::tools {

std::string execute_command_tool(const nlohmann::json& arguments, const ExecutorContext& context);
std::string execute_code_tool(const nlohmann::json& arguments, const ExecutorContext& context);

// Registers both branches with `executor`; false when either name already had one.
bool register_code_tools(ToolExecutor& executor);

}  // namespace kestrune::commands::agent::tools
