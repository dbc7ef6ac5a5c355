#pragma once
// The agents' `google_search` tool, a dedicated handler of the tool router: a Gemini answer
// grounded in Google Search, always through the maker's Gemini relay with the maker's key, as
// text with numbered sources.

#include <string>

#include <nlohmann/json.hpp>

#include "tools/router.h"
#include "commands/web_search/grounding_records.h"
#include "state/app_state.h"

namespace kestrune::commands::web_search {

inline constexpr std::string_view kMakerKeyPrefix = "tai_";

// The text the agent's model reads: the answer, numbered sources, the searches run.
std::string grounded_tool_text(const GroundedSearchResult& result);

std::string google_search_tool(const nlohmann::json& arguments, const state::AppState* state);

bool register_google_search_tool(agent::tools::ToolRouter& router);

}  // namespace kestrune::commands::web_search
