#pragma once
// "get_tool_docs": one page of the guide cache the guide synchronisation keeps in
// "{app data}/.kestrune/guide/{page}.json", returned unchanged. Nothing is fetched here.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

// `base` is the application's data folder, absent when unset.
std::string tool_docs_page(const nlohmann::json& arguments, const std::optional<std::string>& base);

std::string get_tool_docs_handler(std::string_view name, const nlohmann::json& arguments,
                                  const tools::ToolCallContext& context);

}  // namespace kestrune::commands::agent::executor_tools
