#pragma once
// The page's filters of the activity log and the WHERE clause they become. The clause is made
// of fixed pieces only; every value travels as a bound parameter.

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/activity_log/activity_cursor.h"
#include "db/query.h"
#include "records/records.h"

namespace kestrune::commands::activity_log {

// An empty list sets no condition; every key may be left out.
struct ActivityFilters {
  std::vector<std::string> sources;
  std::vector<std::string> source_ids;
  std::vector<std::string> categories;
  std::vector<std::string> tools;
  std::vector<std::string> levels;
  std::optional<std::string> search;
  std::optional<std::string> since;
  std::optional<std::string> until;
  std::optional<double> min_cost;
};
inline auto describe(records::For<ActivityFilters> r) {
  using F = ActivityFilters;
  return r.record("ActivityFilters", r.defaulted("sources", &F::sources), r.defaulted("sourceIds", &F::source_ids),
                  r.defaulted("categories", &F::categories), r.defaulted("tools", &F::tools),
                  r.defaulted("levels", &F::levels), r.defaulted("search", &F::search),
                  r.defaulted("since", &F::since), r.defaulted("until", &F::until),
                  r.defaulted("minCost", &F::min_cost));
}

// The engine's cast keeps a valid prefix of a date-time and drops the rest, so `since` and
// `until` must each be one whole date-time before they are bound: "Invalid date: " and the text
// otherwise, as the clearing says.
std::expected<void, std::string> check_filter_dates(const ActivityFilters& filters);

struct FilterClause {
  std::string text;  // "" or "WHERE " and the conditions joined with " AND "
  db::Bindings params;
};

// The conditions in their fixed order; `cursor` adds its condition last: "ts < <datetime>$cursor_ts",
// or with an entry to continue after, also the entries of that second whose id sorts below it.
FilterClause activity_filter_clause(const ActivityFilters& filters, const std::optional<PageCursor>& cursor = {});

// The (source, level) pairs the two lists name, each once, when both are filtered and there is
// no full-text search (whose index the statements must keep); empty otherwise. Every entry has
// one source and one level, so the pairs split the matching entries into parts that share no
// entry, and each part is one stretch of the source, level and time index, in time order.
std::vector<std::pair<std::string, std::string>> activity_level_pairs(const ActivityFilters& filters);

// What the statements read FROM: "activity", or, when sources are filtered and no other
// condition has an index to go by (levels, categories, the full-text search), the key ranges of
// those sources, whose bound values are added to `params`. Every entry's key begins with its
// source, so the ranges hold every entry the clause can keep: the same rows, fewer reads.
std::string activity_targets(const ActivityFilters& filters, db::Bindings& params);

}  // namespace kestrune::commands::activity_log
