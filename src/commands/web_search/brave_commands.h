#pragma once
// The page's Brave searches: ranked results, a quick answer, or both. In managed mode they go to
// the maker's search operations, otherwise to Brave with the user's key (copied out of its slot,
// so a key change never waits for a search). Each call that reaches a provider leaves one
// tool-use log entry.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/tool_log/tool_log_entry.h"
#include "commands/web_search/brave_records.h"
#include "records/records.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::web_search {

inline constexpr std::string_view kNoBraveKey = "No Brave Search API key configured (BRAVE_SEARCH_API_KEY)";
inline constexpr double kBraveRequestCost = 0.00625;

struct BraveDeepSearchArgs {
  std::string query;
  std::optional<std::uint64_t> count;
};
inline auto describe(records::For<BraveDeepSearchArgs> r) {
  return r.record("BraveDeepSearchArgs", r.required("query", &BraveDeepSearchArgs::query),
                  r.defaulted("count", &BraveDeepSearchArgs::count));
}

struct BraveQueryArgs {
  std::string query;
};
inline auto describe(records::For<BraveQueryArgs> r) {
  return r.record("BraveQueryArgs", r.required("query", &BraveQueryArgs::query));
}

std::expected<std::vector<WebSearchResult>, std::string> brave_deep_search(const BraveDeepSearchArgs& args,
                                                                           const state::AppState& state,
                                                                           shell::AppHandle& app);
std::expected<std::string, std::string> brave_quick_answer(const std::string& query, const state::AppState& state,
                                                           shell::AppHandle& app);
std::expected<BraveCombinedResult, std::string> brave_search(const std::string& query, const state::AppState& state,
                                                             shell::AppHandle& app);

// The log entry every Brave search writes, before its outcome is filled in.
tool_log::ToolLogEntry brave_log_entry(std::string tool, std::string source, std::string_view query,
                                       std::uint64_t duration_ms);

}  // namespace kestrune::commands::web_search
