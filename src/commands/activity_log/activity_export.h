#pragma once
// Clearing the activity log, and copying filtered entries out into a file of the activity
// folder as CSV or JSON lines.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/activity_log/activity_entry.h"
#include "commands/activity_log/activity_filters.h"
#include "db/database.h"

namespace kestrune::commands::activity_log {

// Deletes every entry, or those strictly older than `before`, and answers how many matched.
// Errors: "Invalid date: " and `before` when it is not one whole ISO 8601 date-time (checked
// before the database sees it); "Delete failed: " and the database's text.
std::expected<std::uint64_t, std::string> activity_log_clear(db::DatabaseHandle& database,
                                                             const std::optional<std::string>& before);

// Writes the matching entries, newest first, to export-<time>.csv (format exactly "csv") or
// .jsonl in activity_fallback_dir(), owner-only, and answers the file's path. Errors:
// "Query failed: " or "Write export: " and the underlying text.
std::expected<std::string, std::string> activity_log_export(db::DatabaseHandle& database,
                                                            const ActivityFilters& filters,
                                                            const std::string& format);

// A value starting with "=", "+", "-", "@", a tab or a carriage return gets a leading "'" (so no
// spreadsheet takes it for a formula); then quoted, inner quotes doubled, when it holds a comma,
// a double quote, a carriage return or a line feed.
std::string csv_escape(std::string_view value);
// The header line and one line per entry, each ending in a line feed.
std::string activity_csv(const std::vector<ActivityEntry>& entries);
// One JSON object per line.
std::string activity_json_lines(const std::vector<ActivityEntry>& entries);

}  // namespace kestrune::commands::activity_log
