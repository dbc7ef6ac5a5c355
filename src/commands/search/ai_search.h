#pragma once
// A web-grounded answer with its cited URLs: the maker's service with its search switched on in
// managed mode, else xAI's server-side search through the toolkit with the user's xAI key. Each
// success (and each toolkit failure) leaves one tool-use log entry; each success a usage row.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "commands/search/search_records.h"
#include "commands/tool_log/tool_log_entry.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::search {

// Whole milliseconds from `start` to `end`; 0 when the clock reads earlier than the start.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end);

// The log entries of the three outcomes (ts left for the caller).
tool_log::ToolLogEntry managed_search_entry(const SearchRequest& request, const AiSearchResponse& answer,
                                            std::uint64_t duration_ms);
tool_log::ToolLogEntry direct_search_entry(const SearchRequest& request, const AiSearchResponse& answer,
                                           std::uint64_t duration_ms, double cost);
tool_log::ToolLogEntry failed_search_entry(const SearchRequest& request, const std::string& error,
                                           std::uint64_t duration_ms);

std::expected<AiSearchResponse, std::string> ai_search(const SearchRequest& request, const state::AppState& state,
                                                       shell::AppHandle& app);

}  // namespace kestrune::commands::search
