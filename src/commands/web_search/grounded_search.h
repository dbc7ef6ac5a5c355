#pragma once
// Grounded search for the page (`google_grounded_search`: the maker's search answer in managed
// mode, Gemini with the user's key otherwise; one usage row per success) and for agents (the
// router's `google_search` tool, always through the maker's service with the maker's key).

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/agent/tools/router.h"
#include "commands/web_search/grounding_records.h"
#include "records/records.h"
#include "state/app_state.h"

namespace kestrune::commands::web_search {

inline constexpr std::string_view kNoGeminiKey =
    "Gemini API key required for Google Search Grounding (configure in Settings or enable managed mode)";
inline constexpr std::string_view kMakerKeyPrefix = "tai_";

struct GroundedSearchArgs {
  std::string query;
  std::optional<std::string> context;
};
inline auto describe(records::For<GroundedSearchArgs> r) {
  return r.record("GroundedSearchArgs", r.required("query", &GroundedSearchArgs::query),
                  r.optional("context", &GroundedSearchArgs::context));
}

std::expected<GroundedSearchResult, std::string> google_grounded_search(const GroundedSearchArgs& args,
                                                                        const state::AppState& state);

// The text the agent's model reads: the answer, numbered sources, the searches run.
std::string grounded_tool_text(const GroundedSearchResult& result);

// The router's `google_search` handler.
std::string google_search_tool(const nlohmann::json& arguments, const state::AppState* state);

bool register_google_search_tool(agent::tools::ToolRouter& router);

}  // namespace kestrune::commands::web_search
