#pragma once
// Bodies of the usage commands: the page meters its own calls, lists every usage record, reads
// the usage report, reports its open project folder and asks for the data folder.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/usage/usage_record.h"
#include "commands/usage/usage_summary.h"
#include "db/database.h"
#include "state/app_state.h"

namespace kestrune::commands::usage {

// Stamps, prices and hands the page's record to the background writer; does not wait for the
// write.
void record_usage(const std::optional<std::string>& sandbox_path, UsageRecord record);

std::expected<std::vector<UsageRecord>, std::string> get_usage_records(db::DatabaseHandle& database);
std::expected<UsageSummary, std::string> get_usage_summary(db::DatabaseHandle& database);

// An empty path keeps the folder held before.
void set_sandbox_path(state::AppState& state, const std::string& sandbox_path);
// "App data directory not available" while start-up has not stored it.
std::expected<std::string, std::string> get_app_data_dir(const state::AppState& state);

}  // namespace kestrune::commands::usage
