#pragma once
// The executor's edit branches: "edit_file", "preview_edit", "replace_lines", "move_to_trash" and
// "verify_build_or_test", on the edit helpers, the check runner and the desktop trash. Every path
// they take must lie inside the project.

#include <nlohmann/json.hpp>
#include <string>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

std::string edit_file_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string preview_edit_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string replace_lines_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string move_to_trash_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string verify_build_or_test_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
