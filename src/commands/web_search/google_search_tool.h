#pragma once
// The agents' `google_search` tool, answered by the tool router itself: a Gemini answer
// grounded in Google Search, always through the maker's Gemini relay with the maker's key, as
// text with numbered sources.

#include <string>

#include <nlohmann/json.hpp>

#include "tools/tool_call_context.h"
#include "commands/web_search/grounding_records.h"
#include "state/app_state.h"

namespace kestrune::commands::web_search {

inline constexpr std::string_view kMakerKeyPrefix = "tai_";

// The text the agent's model reads: the answer, numbered sources, the searches run.
std::string grounded_tool_text(const GroundedSearchResult& result);

std::string google_search_tool(const nlohmann::json& arguments, const state::AppState* state);

// The tool's body on the call's program state.
std::string google_search_routed(const nlohmann::json& arguments, const agent::tools::ToolCallContext& context);

}  // namespace kestrune::commands::web_search
