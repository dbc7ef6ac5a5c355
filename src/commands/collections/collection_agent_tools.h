#pragma once
// The collection tools: document collections listed, created, deleted, searched and filled on
// the road the collection operations choose (the maker's service or xAI directly).

#include <nlohmann/json.hpp>
#include <string>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

std::string list_collections_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string create_collection_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string delete_collection_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string search_collection_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
// Each file must lie in the project and match no protected pattern before it is read.
std::string upload_to_collection_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
