#pragma once
// The agents' task board tools on the board of the call's sandbox: the board's answer, or
// "Error: " and its failure.

#include <nlohmann/json.hpp>
#include <string>

#include "tools/tool_call_context.h"

namespace kestrune::commands::tasks {

std::string task_list_tool(const nlohmann::json& arguments, const agent::tools::ExecutorContext& context);
std::string task_get_tool(const nlohmann::json& arguments, const agent::tools::ExecutorContext& context);
std::string task_create_tool(const nlohmann::json& arguments, const agent::tools::ExecutorContext& context);
std::string task_update_tool(const nlohmann::json& arguments, const agent::tools::ExecutorContext& context);
std::string task_add_note_tool(const nlohmann::json& arguments, const agent::tools::ExecutorContext& context);

}  // namespace kestrune::commands::tasks
