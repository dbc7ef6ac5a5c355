#pragma once
// The xAI batch tools: many chat requests submitted at once at the batch price, followed and
// collected later; retrieved rows are also appended to the project's results file.

#include <nlohmann/json.hpp>
#include <string>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

std::string create_batch_job_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string list_batch_jobs_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string check_batch_status_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string retrieve_batch_results_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string cancel_batch_job_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
