#pragma once
// Bodies of the tool-use log commands: each reads the data folder from the application state
// ("No app data dir" while it holds none) and then works on the file.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/tool_log/tool_log_reader.h"
#include "state/app_state.h"

namespace kestrune::commands::tool_log {

std::expected<std::vector<ToolLogEntry>, std::string> tool_log_query(const state::AppState& state,
                                                                     const std::optional<ToolLogFilters>& filters,
                                                                     std::optional<std::uint64_t> limit,
                                                                     std::optional<std::uint64_t> offset);
std::expected<ToolLogStats, std::string> tool_log_stats(const state::AppState& state);
std::expected<std::string, std::string> tool_log_clear(const state::AppState& state);

}  // namespace kestrune::commands::tool_log
