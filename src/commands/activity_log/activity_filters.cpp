/*
 * Turns the activity filters into query pieces: the WHERE clause, the source and level pairs, and
 * the key ranges to read from. Callers check the dates first, since the clause builder binds them
 * as they come. Values go into a parameter list under fixed or numbered names, while the query
 * text holds just those names. The clause and the ranges go into one statement, so both must add
 * to the same list.
 */
#include "commands/activity_log/activity_filters.h"

#include <algorithm>
#include <cmath>

#include "base/dates.h"
#include "commands/activity_log/lowercase.h"

namespace kestrune::commands::activity_log {

std::expected<void, std::string> check_filter_dates(const ActivityFilters& filters) {
  // An unset bound is skipped. With both bounds bad, the error names since, which is looked at
  // first.
  for (const auto* date : {&filters.since, &filters.until})
    if (*date && !base::is_iso8601_datetime(**date)) return std::unexpected("Invalid date: " + **date);
  return {};
}

FilterClause activity_filter_clause(const ActivityFilters& filters, const std::optional<PageCursor>& cursor) {
  // Views are enough because each condition pushed below is a string literal, which lives as long
  // as the program. Text built at run time would dangle here.
  std::vector<std::string_view> conditions;
  db::Bindings params;
  auto list = [&](const std::vector<std::string>& values, std::string_view condition, const char* name) {
    if (values.empty()) return;
    conditions.push_back(condition);
    params.emplace_back(name, nlohmann::json(values));
  };
  list(filters.sources, "source IN $sources", "sources");
  list(filters.source_ids, "source_id IN $source_ids", "source_ids");
  list(filters.levels, "level IN $levels", "levels");
  list(filters.categories, "category IN $categories", "categories");
  list(filters.tools, "tool IN $tools", "tools");
  // The search text is lowered here because the CONTAINS tests compare it with lowered columns. A
  // missing tool counts as the empty string. A search that is set but empty still adds the
  // condition.
  if (filters.search) {
    conditions.push_back(
        "(summary @@ $search OR string::lowercase(category) CONTAINS $search OR string::lowercase(tool ?? '') "
        "CONTAINS $search OR string::lowercase(source_label) CONTAINS $search)");
    params.emplace_back("search", lowercase(*filters.search));
  }
  if (filters.since) {
    conditions.push_back("ts >= <datetime>$since");
    params.emplace_back("since", *filters.since);
  }
  if (filters.until) {
    conditions.push_back("ts <= <datetime>$until");
    params.emplace_back("until", *filters.until);
  }
  if (filters.min_cost) {
    conditions.push_back("cost >= $min_cost");
    // JSON has no number for NaN or the infinities, so these are bound as null.
    params.emplace_back("min_cost", std::isfinite(*filters.min_cost) ? nlohmann::json(*filters.min_cost)
                                                                     : nlohmann::json(nullptr));
  }
  if (cursor && cursor->after) {
    // Pages are ordered by time stamp, then id, both descending: the next page holds what sorts
    // after the last entry shown.
    conditions.push_back(
        "(ts < <datetime>$cursor_ts OR (ts = <datetime>$cursor_ts AND id < type::record('activity', "
        "[$cursor_source, $cursor_source_id, <datetime>$cursor_ts, $cursor_key])))");
    // One binding serves all three uses of the time. If entries c, b and a share a second and b
    // was shown last, the next page holds a and whatever is older; the strict comparison keeps b
    // from showing again.
    params.emplace_back("cursor_ts", cursor->ts);
    params.emplace_back("cursor_source", cursor->after->source);
    params.emplace_back("cursor_source_id", cursor->after->source_id);
    params.emplace_back("cursor_key", cursor->after->unique_key);
  } else if (cursor) {
    conditions.push_back("ts < <datetime>$cursor_ts");
    params.emplace_back("cursor_ts", cursor->ts);
  }
  FilterClause clause;
  clause.params = std::move(params);
  // Two conditions give "WHERE source IN $sources AND level IN $levels"; with none the text stays
  // empty and the statement reads everything.
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    clause.text += i == 0 ? "WHERE " : " AND ";
    clause.text += conditions[i];
  }
  return clause;
}

std::vector<std::pair<std::string, std::string>> activity_level_pairs(const ActivityFilters& filters) {
  if (filters.sources.empty() || filters.levels.empty() || filters.search) return {};
  auto once = [](std::vector<std::string> values) {
    // Sorting first is needed because unique drops equal neighbours only. Sources b, a, b with
    // level error give (a, error) and (b, error). The lambda works on a copy, so the filters keep
    // their order.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& source : once(filters.sources))
    for (const auto& level : once(filters.levels)) pairs.emplace_back(source, level);
  return pairs;
}

std::string activity_targets(const ActivityFilters& filters, db::Bindings& params) {
  if (filters.sources.empty() || !filters.levels.empty() || !filters.categories.empty() || filters.search) {
    return "activity";
  }
  // A source named twice is one range: read twice, its entries would be counted and shown twice.
  std::vector<std::string> sources = filters.sources;
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  std::string targets;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Numbered from 0 in sorted order: for sources b and a, range_source_0 is bound to a and
    // range_source_1 to b. These names don't clash with those of the clause.
    const std::string name = "range_source_" + std::to_string(i);
    if (i > 0) targets += ", ";
    targets += "activity:[$" + name + ", NONE]..=[$" + name + ", ..]";
    params.emplace_back(name, sources[i]);
  }
  return targets;
}

}  // namespace kestrune::commands::activity_log
