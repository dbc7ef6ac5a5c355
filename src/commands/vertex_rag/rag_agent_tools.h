#pragma once
// The six "rag_" tools: retrieval corpora that the maker's AI service keeps for the user, through
// the corpus operations of commands/vertex_rag, worded for the model.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/router.h"

namespace kestrune::commands::agent::executor_tools {

// One "rag_" tool with the key slot's value (absent: not configured) and the project folder.
std::string rag_tool(std::string_view name, const nlohmann::json& arguments, const std::optional<std::string>& key,
                     const std::string& base_url, const std::string& sandbox_path);

std::string rag_tool_handler(std::string_view name, const nlohmann::json& arguments,
                             const tools::ToolCallContext& context);

}  // namespace kestrune::commands::agent::executor_tools
