#pragma once
// Summaries of the activity log: totals and counts by source, category and tool (over the
// whole log from the views, or since a time), and the distinct sources with their latest entry.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "records/records.h"

namespace kestrune::commands::activity_log {

struct ActivityCount {
  std::string name;
  std::uint64_t count = 0;
};
inline auto describe(records::For<ActivityCount> r) {
  return r.record("ActivityCount", r.required("name", &ActivityCount::name),
                  r.required("count", &ActivityCount::count));
}

struct ActivityStats {
  std::uint64_t total_entries = 0;
  double total_cost = 0;
  std::vector<ActivityCount> by_source;
  std::vector<ActivityCount> by_category;
  std::vector<ActivityCount> by_tool;
};
inline auto describe(records::For<ActivityStats> r) {
  using S = ActivityStats;
  return r.record("ActivityStats", r.required("totalEntries", &S::total_entries),
                  r.required("totalCost", &S::total_cost), r.required("bySource", &S::by_source),
                  r.required("byCategory", &S::by_category), r.required("byTool", &S::by_tool));
}

struct ActivitySource {
  std::string id;
  std::string label;
  std::string source;
  std::string last_activity;
};
inline auto describe(records::For<ActivitySource> r) {
  return r.record("ActivitySource", r.required("id", &ActivitySource::id),
                  r.required("label", &ActivitySource::label), r.required("source", &ActivitySource::source),
                  r.required("lastActivity", &ActivitySource::last_activity));
}

// A failed statement counts as one without rows: never an error.
ActivityStats activity_log_stats(db::DatabaseHandle& database, const std::optional<std::string>& since);

// Most recent first. Error: "Query failed: " and the database's text.
std::expected<std::vector<ActivitySource>, std::string> activity_log_sources(db::DatabaseHandle& database);

}  // namespace kestrune::commands::activity_log
