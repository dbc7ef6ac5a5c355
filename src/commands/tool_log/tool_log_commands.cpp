/*
 * Joins the application state to the log functions, which know only a folder path. Each command
 * fetches the data folder first and returns early with that error, so the log file is not touched
 * without a folder.
 */
#include "commands/tool_log/tool_log_commands.h"

namespace kestrune::commands::tool_log {
namespace {

// The folder is copied out at once; no lock is held while the file is read.
std::expected<std::string, std::string> data_dir_of(const state::AppState& state) {
  auto dir = state.app_data_dir->get();
  if (!dir) return std::unexpected("No app data dir");
  return std::move(*dir);
}

}  // namespace

// The defaults are set here: an absent limit means 100 entries and an absent offset 0. An explicit
// limit of 0 is kept and gives an empty page.
std::expected<std::vector<ToolLogEntry>, std::string> tool_log_query(const state::AppState& state,
                                                                     const std::optional<ToolLogFilters>& filters,
                                                                     std::optional<std::uint64_t> limit,
                                                                     std::optional<std::uint64_t> offset) {
  auto dir = data_dir_of(state);
  if (!dir) return std::unexpected(dir.error());
  return query_tool_log(*dir, filters, limit.value_or(100), offset.value_or(0));
}

// A missing folder is the only error; a log that cannot be opened gives zero statistics.
std::expected<ToolLogStats, std::string> tool_log_stats(const state::AppState& state) {
  auto dir = data_dir_of(state);
  if (!dir) return std::unexpected(dir.error());
  return tool_log_stats_of(*dir);
}

std::expected<std::string, std::string> tool_log_clear(const state::AppState& state) {
  auto dir = data_dir_of(state);
  if (!dir) return std::unexpected(dir.error());
  return clear_tool_log(*dir);
}

}  // namespace kestrune::commands::tool_log
