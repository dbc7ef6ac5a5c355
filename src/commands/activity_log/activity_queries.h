#pragma once
// Reading the activity log: one page of filtered entries, newest first, continued with a
// cursor; and one entry by its id.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/activity_log/activity_entry.h"
#include "commands/activity_log/activity_filters.h"
#include "db/database.h"

namespace kestrune::commands::activity_log {

struct ActivityPage {
  std::vector<ActivityEntry> entries;
  bool has_more = false;
  std::uint64_t total_estimate = 0;  // entries matching the filters, whatever the cursor
};
inline auto describe(records::For<ActivityPage> r) {
  return r.record("ActivityPage", r.required("entries", &ActivityPage::entries),
                  r.required("hasMore", &ActivityPage::has_more),
                  r.required("totalEstimate", &ActivityPage::total_estimate));
}

// At most 200 entries (a limit of 0 reads 1), newest first and by id within a second; `before` is
// a page cursor (activity_cursor.h). Errors: "Query failed: " and the cursor's or the database's text.
// Error: "Query failed: " and the database's text.
std::expected<ActivityPage, std::string> activity_log_query(db::DatabaseHandle& database,
                                                            const ActivityFilters& filters, std::uint64_t limit,
                                                            const std::optional<std::string>& before);

// The entry that `id` names, or none. Takes the ids activity_entry_info gives (with or without
// the fourth part, blanks after the commas allowed) and the ids the store gives back, whose
// parts are quoted. Error: "Query failed: " and the database's text.
std::expected<std::optional<ActivityEntry>, std::string> activity_log_entry(db::DatabaseHandle& database,
                                                                            const std::string& id);

// A "total" that is a non-negative integer in the first row, else 0.
std::uint64_t total_of(const std::vector<nlohmann::json>& rows, const char* key = "total");

}  // namespace kestrune::commands::activity_log
