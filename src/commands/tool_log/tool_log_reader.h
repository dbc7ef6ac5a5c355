#pragma once
// Reading the tool-use log back: every valid line in file order, filtered, paged, counted; and
// emptying it. There is no index: each call reads the whole file.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/tool_log/tool_log_entry.h"
#include "records/records.h"

namespace kestrune::commands::tool_log {

// Absent fields do not filter. The four names match byte for byte; `search` matches, ignoring
// case, inside inputSummary, outputSummary or error.
struct ToolLogFilters {
  std::optional<std::string> tool;
  std::optional<std::string> source;
  std::optional<std::string> status;
  std::optional<std::string> provider;
  std::optional<std::string> search;
};
inline auto describe(records::For<ToolLogFilters> r) {
  using F = ToolLogFilters;
  return r.record("ToolLogFilters", r.defaulted("tool", &F::tool), r.defaulted("source", &F::source),
                  r.defaulted("status", &F::status), r.defaulted("provider", &F::provider),
                  r.defaulted("search", &F::search));
}

struct ToolLogStats {
  std::uint64_t total = 0;
  std::uint64_t ok = 0;
  std::uint64_t errors = 0;
  // Each a list of [value, count] pairs, highest count first.
  nlohmann::json by_tool = nlohmann::json::array();
  nlohmann::json by_provider = nlohmann::json::array();
  nlohmann::json by_source = nlohmann::json::array();
  std::uint64_t avg_duration_ms = 0;
  std::vector<ToolLogEntry> recent_errors;  // the last ten of status "error", newest first
};
inline auto describe(records::For<ToolLogStats> r) {
  using S = ToolLogStats;
  return r.record("ToolLogStats", r.required("total", &S::total), r.required("ok", &S::ok),
                  r.required("errors", &S::errors), r.required("byTool", &S::by_tool),
                  r.required("byProvider", &S::by_provider), r.required("bySource", &S::by_source),
                  r.required("avgDurationMs", &S::avg_duration_ms), r.required("recentErrors", &S::recent_errors));
}

// Calls `each` with every valid entry of the file at `path`, oldest first; lines that are not
// UTF-8 or not an entry are skipped. The error is the system's text when the file cannot be
// opened.
std::expected<void, std::string> read_tool_log(const std::string& path,
                                               const std::function<void(ToolLogEntry&&)>& each);

// `filters` against one entry; `search` must already be lower-cased (filters_for_search does it).
bool tool_log_filter_matches(const ToolLogFilters& filters, const ToolLogEntry& entry);
ToolLogFilters filters_for_search(ToolLogFilters filters);

// Newest first, `offset` skipped, at most `limit`. Errors: "No tool log yet: " and the system's text.
std::expected<std::vector<ToolLogEntry>, std::string> query_tool_log(const std::string& data_dir,
                                                                     const std::optional<ToolLogFilters>& filters,
                                                                     std::uint64_t limit, std::uint64_t offset);
// Zero counts when the file cannot be read.
ToolLogStats tool_log_stats_of(const std::string& data_dir);
// Truncates the file when it exists. Error: "Failed to clear tool log: " and the system's text.
std::expected<std::string, std::string> clear_tool_log(const std::string& data_dir);

}  // namespace kestrune::commands::tool_log
