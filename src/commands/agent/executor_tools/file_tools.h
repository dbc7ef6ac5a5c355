#pragma once
// The executor's file branches: "read_file", "write_file", "list_directory" and "search_code",
// each through the file or code-search toolkit with the project folder as the only allowed root.

#include <nlohmann/json.hpp>
#include <string>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

std::string read_file_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string write_file_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string list_directory_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string search_code_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);

// A listing's size: "{n}B" below 1024, then "{x.x}KB" below 1048576, then "{x.x}MB".
std::string listing_size(std::uint64_t bytes);

}  // namespace kestrune::commands::agent::executor_tools
