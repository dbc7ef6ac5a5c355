#pragma once
// The gallery's tool: "list_gallery_items", the one handler through which agents (and chats, by
// the agent's dispatch) find gallery ids. It is a dedicated route of the tool router.

#include <nlohmann/json.hpp>
#include <string>

#include "tools/router.h"
#include "tools/tool_call_context.h"
#include "shell/app_handle.h"

namespace kestrune::commands::agent::executor_tools {

// Newest first, filtered by `media_type` (exact) and `search` (case-insensitive, in the prompt),
// at most `limit` lines (20 by default, 100 at most). Never fails.
std::string list_gallery_items(const nlohmann::json& arguments, const shell::AppHandle& app);

std::string list_gallery_items_handler(std::string_view name, const nlohmann::json& arguments,
                                       const tools::ToolCallContext& context);


}  // namespace kestrune::commands::agent::executor_tools
