#pragma once
// The executor's gallery branch: "list_gallery_items", the one handler agents and chats (which
// forward to the executor) use to find gallery ids.

#include <nlohmann/json.hpp>
#include <string>

#include "commands/agent/tools/executor.h"
#include "commands/agent/tools/tool_call_context.h"
#include "shell/app_handle.h"

namespace kestrune::commands::agent::executor_tools {

// Newest first, filtered by `media_type` (exact) and `search` (case-insensitive, in the prompt),
// at most `limit` lines (20 by default, 100 at most). Never fails.
std::string list_gallery_items(const nlohmann::json& arguments, const shell::AppHandle& app);

std::string list_gallery_items_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);

// Registers the gallery branches; false when a name already had one.
bool register_gallery_tools(tools::ToolExecutor& executor);

}  // namespace kestrune::commands::agent::executor_tools
