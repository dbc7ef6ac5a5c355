#pragma once
// The executor's branch that writes plan files in the project's "plans" folder.

#include <string>

#include <nlohmann/json.hpp>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

std::string write_plan_file(const nlohmann::json& arguments, const std::string& sandbox_path);
std::string write_plan_file_branch(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
