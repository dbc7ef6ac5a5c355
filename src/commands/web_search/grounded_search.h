#pragma once
// Grounded search for the page: the maker's search answer in managed mode, Gemini with the
// user's key otherwise; one usage row per success.

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/web_search/grounding_records.h"
#include "records/records.h"
#include "state/app_state.h"

namespace kestrune::commands::web_search {

inline constexpr std::string_view kNoGeminiKey =
    "Gemini API key required for Google Search Grounding (configure in Settings or enable managed mode)";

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

}  // namespace kestrune::commands::web_search
