#include "commands/activity_log/activity_queries.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <future>
#include <memory>

#include "base/dates.h"
#include "commands/activity_log/activity_cursor.h"
#include "db/query.h"
#include "db/surreal/client.h"

namespace kestrune::commands::activity_log {
namespace {

constexpr std::uint64_t kMaxPage = 200;

struct Lookup {
  std::string statement;
  db::Bindings params;
};

Lookup lookup_for(const std::string& id) {
  std::string key = id.starts_with("activity:") ? id.substr(9) : id;
  if (key.empty() || key.front() != '[') {
    return {"SELECT * FROM type::record('activity', $key);", {{"key", key}}};
  }
  const auto parts = activity_key_parts(key);
  if (parts.size() == 4) {
    return {"SELECT * FROM type::record('activity', [$source, $source_id, <datetime>$ts, $unique_key]);",
            {{"source", parts[0]}, {"source_id", parts[1]}, {"ts", parts[2]}, {"unique_key", parts[3]}}};
  }
  if (parts.size() == 3) {
    // Without the unique key: the first entry of that source, source id and second.
    return {"SELECT * FROM activity:[$source, $source_id, <datetime>$ts, NONE]..=[$source, $source_id, "
            "<datetime>$ts, ..] LIMIT 1;",
            {{"source", parts[0]}, {"source_id", parts[1]}, {"ts", parts[2]}}};
  }
  return {"SELECT * FROM type::record($id);", {{"id", id}}};
}

using Rows = std::vector<nlohmann::json>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Kept by the schema in time order within each source and level.
constexpr const char* kPairIndex = "idx_activity_source_level_ts";
constexpr std::int64_t kHour = 3600;
// Windows reaching back further than this give way to one without a lower bound.
constexpr std::int64_t kLongestWindow = 250LL * 366 * 24 * kHour;
constexpr std::int64_t kEarliestWindow = 0;  // 1970-01-01T00:00:00Z

std::int64_t number(std::string_view text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Seconds since 1970 of "YYYY-MM-DD?HH:MM..." and of a date-time that passed is_iso8601_datetime
// (its fraction dropped, its offset applied).
std::int64_t unix_seconds(std::string_view text) {
  auto field = [&](std::size_t at, std::size_t size) { return at + size <= text.size() ? number(text.substr(at, size)) : 0; };
  std::int64_t seconds =
      base::days_from_civil(field(0, 4), static_cast<std::uint32_t>(field(5, 2)), static_cast<std::uint32_t>(field(8, 2))) *
          86400 +
      field(11, 2) * kHour + field(14, 2) * 60 + (text.size() > 16 && text[16] == ':' ? field(17, 2) : 0);
  const auto zone = text.find_first_of("+-", 19);
  if (text.size() > 19 && zone != std::string_view::npos) {
    const std::int64_t offset = field(zone + 1, 2) * kHour + field(zone + 4, 2) * 60;
    seconds += text[zone] == '+' ? -offset : offset;
  }
  return seconds;
}

// The start of the newest hour the hourly view holds for `sources`: a guess of where the newest
// entries are, never trusted for the answer.
std::optional<std::int64_t> newest_hour(db::surreal::Client& client, const Pairs& pairs) {
  std::vector<std::string> sources;
  for (const auto& pair : pairs)
    if (sources.empty() || sources.back() != pair.first) sources.push_back(pair.first);
  db::Bindings params;
  std::string targets;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string name = "hour_source_" + std::to_string(i);
    if (i > 0) targets += ", ";
    targets += "activity_hourly:[$" + name + ", NONE]..=[$" + name + ", ..]";
    params.emplace_back(name, sources[i]);
  }
  auto rows = db::db_query_bound(client, "SELECT hour FROM " + targets + " ORDER BY hour DESC LIMIT 1;", std::move(params));
  if (!rows || rows->empty() || !rows->front().is_object()) return std::nullopt;
  auto hour = rows->front().find("hour");
  if (hour == rows->front().end() || !hour->is_string() || hour->get<std::string>().size() < 16) return std::nullopt;
  return unix_seconds(hour->get<std::string>());
}

// One pair's part of a statement: its source and level, then `rest`'s conditions.
std::string pair_conditions(std::size_t i, const FilterClause& rest, bool windowed) {
  std::string text = "source = $pair_source_" + std::to_string(i) + " AND level = $pair_level_" + std::to_string(i);
  if (windowed) text += " AND ts >= <datetime>$window_start";
  if (!rest.text.empty()) text += " AND " + rest.text.substr(std::string_view("WHERE ").size());
  return text;
}

db::Bindings pair_params(const Pairs& pairs, const FilterClause& rest) {
  db::Bindings params = rest.params;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    params.emplace_back("pair_source_" + std::to_string(i), pairs[i].first);
    params.emplace_back("pair_level_" + std::to_string(i), pairs[i].second);
  }
  return params;
}

// Entries matching: each pair counted apart, side by side (the engine runs requests in
// parallel), each reading only its own entries. Nothing when a count fails, as for one count.
std::uint64_t count_by_pairs(const std::shared_ptr<db::surreal::Client>& client, const Pairs& pairs,
                             const FilterClause& rest) {
  std::vector<std::future<std::expected<Rows, std::string>>> counts;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    db::Bindings params = rest.params;
    params.emplace_back("pair_source_" + std::to_string(i), pairs[i].first);
    params.emplace_back("pair_level_" + std::to_string(i), pairs[i].second);
    counts.push_back(std::async(
        std::launch::async, [client, text = std::string("SELECT count() AS total FROM activity WITH INDEX ") + kPairIndex +
                                            " WHERE " + pair_conditions(i, rest, false) + " GROUP ALL;",
                             params = std::move(params)]() mutable {
          return db::db_query_bound(*client, text, std::move(params));
        }));
  }
  std::uint64_t total = 0;
  bool counted = true;
  for (auto& count : counts) {
    auto rows = count.get();
    if (rows) total += total_of(*rows);
    counted = counted && rows.has_value();
  }
  return counted ? total : 0;
}

// The page read in time order: each pair's newest entries since the window's start, merged and
// ordered by the engine. A window holding more than the page gives the same page as the whole
// table, since every entry left out is older than all it holds; a window holding fewer reaches
// back eight times as far, the last one without a bound.
std::expected<Rows, std::string> page_by_pairs(db::surreal::Client& client, const Pairs& pairs,
                                               const FilterClause& rest, std::int64_t window_end,
                                               std::uint64_t wanted) {
  constexpr const char* kOrder = " ORDER BY ts DESC, id DESC";
  for (std::int64_t span = kHour;; span *= 8) {
    const bool windowed = span <= kLongestWindow && window_end - span >= kEarliestWindow;
    std::string text = "SELECT * FROM array::flatten([";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (i > 0) text += ", ";
      text += std::string("(SELECT * FROM activity WITH INDEX ") + kPairIndex + " WHERE " +
              pair_conditions(i, rest, windowed) + kOrder + " LIMIT " + std::to_string(wanted) + ")";
    }
    // No LIMIT here: over an array the engine keeps the first rows and then sorts those.
    text += std::string("])") + kOrder + ";";
    db::Bindings params = pair_params(pairs, rest);
    if (windowed) params.emplace_back("window_start", base::format_utc_iso8601(window_end - span));
    auto rows = db::db_query_bound(client, text, std::move(params));
    if (rows && rows->size() > wanted) rows->resize(wanted);
    if (!rows || !windowed || rows->size() >= wanted) return rows;
  }
}

// Entries of the pairs, with no other condition: the sum of their hourly counts, which the
// engine keeps with every write and delete. Nothing when the statement fails, as for a count.
std::uint64_t count_from_hours(db::surreal::Client& client, const Pairs& pairs) {
  db::Bindings params;
  std::string targets;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::string source = "$pair_source_" + std::to_string(i), level = "$pair_level_" + std::to_string(i);
    if (i > 0) targets += ", ";
    targets += "activity_level_hourly:[" + source + ", " + level + ", NONE]..=[" + source + ", " + level + ", ..]";
    params.emplace_back(source.substr(1), pairs[i].first);
    params.emplace_back(level.substr(1), pairs[i].second);
  }
  auto rows = db::db_query_bound(client, "SELECT math::sum(count) AS total FROM " + targets + " GROUP ALL;",
                                 std::move(params));
  return rows ? total_of(*rows) : 0;
}

std::expected<ActivityPage, std::string> query_by_pairs(db::DatabaseHandle& database, const ActivityFilters& filters,
                                                        const Pairs& pairs, std::uint64_t effective,
                                                        const std::optional<PageCursor>& cursor) {
  ActivityFilters others = filters;
  others.sources.clear();
  others.levels.clear();
  auto guard = database.lock();
  std::shared_ptr<db::surreal::Client> client = guard->memory;
  auto counting = std::async(std::launch::async, [client, pairs, all = activity_filter_clause(others)] {
    return all.text.empty() ? count_from_hours(*client, pairs) : count_by_pairs(client, pairs, all);
  });
  std::int64_t window_end;
  if (cursor) {
    window_end = unix_seconds(cursor->ts) + 1;
  } else if (auto hour = newest_hour(*client, pairs)) {
    window_end = *hour + kHour;
  } else {
    window_end = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  auto rows = page_by_pairs(*client, pairs, activity_filter_clause(others, cursor), window_end, effective + 1);
  ActivityPage page;
  page.total_estimate = counting.get();
  if (!rows) return std::unexpected("Query failed: " + rows.error());
  page.has_more = rows->size() > effective;
  const std::size_t shown = std::min<std::size_t>(rows->size(), effective);
  page.entries.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) page.entries.push_back(activity_entry_from_row((*rows)[i]));
  return page;
}

}  // namespace

std::uint64_t total_of(const std::vector<nlohmann::json>& rows, const char* key) {
  if (rows.empty() || !rows.front().is_object()) return 0;
  auto found = rows.front().find(key);
  if (found == rows.front().end()) return 0;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
  return 0;
}

std::expected<ActivityPage, std::string> activity_log_query(db::DatabaseHandle& database,
                                                            const ActivityFilters& filters, std::uint64_t limit,
                                                            const std::optional<std::string>& before) {
  if (auto dates = check_filter_dates(filters); !dates) return std::unexpected("Query failed: " + dates.error());
  std::optional<PageCursor> cursor;
  if (before) {
    auto parsed = parse_page_cursor(*before);
    if (!parsed) return std::unexpected("Query failed: " + parsed.error());
    cursor = std::move(*parsed);
  }
  const std::uint64_t effective = limit == 0 ? 1 : std::min(limit, kMaxPage);
  if (const auto pairs = activity_level_pairs(filters); !pairs.empty())
    return query_by_pairs(database, filters, pairs, effective, cursor);
  auto guard = database.lock();
  FilterClause paged = activity_filter_clause(filters, cursor);
  FilterClause all = activity_filter_clause(filters);
  const std::string paged_from = activity_targets(filters, paged.params);
  const std::string all_from = activity_targets(filters, all.params);

  ActivityPage page;
  // Both statements read every matching row, and the engine runs requests side by side: the
  // count goes out first and the page beside it, so the page costs no more than the slower one.
  std::shared_ptr<db::surreal::Client> client = guard->memory;
  auto counting = std::async(std::launch::async, [client, text = "SELECT count() AS total FROM " + all_from + " " +
                                                                all.text + " GROUP ALL;",
                                                  params = all.params]() mutable {
    return db::db_query_bound(*client, text, std::move(params));
  });
  auto rows = db::db_query_bound(*guard->memory,
                                 "SELECT * FROM " + paged_from + " " + paged.text + " ORDER BY ts DESC, id DESC LIMIT " +
                                     std::to_string(effective + 1) + ";",
                                 paged.params);
  auto counted = counting.get();
  if (counted) page.total_estimate = total_of(*counted);
  if (!rows) return std::unexpected("Query failed: " + rows.error());
  page.has_more = rows->size() > effective;
  const std::size_t shown = std::min<std::size_t>(rows->size(), effective);
  page.entries.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) page.entries.push_back(activity_entry_from_row((*rows)[i]));
  return page;
}

std::expected<std::optional<ActivityEntry>, std::string> activity_log_entry(db::DatabaseHandle& database,
                                                                            const std::string& id) {
  Lookup lookup = lookup_for(id);
  auto guard = database.lock();
  auto rows = db::db_query_bound(*guard->memory, lookup.statement, std::move(lookup.params));
  if (!rows) return std::unexpected("Query failed: " + rows.error());
  if (rows->empty()) return std::optional<ActivityEntry>();
  return std::optional(activity_entry_from_row(rows->front()));
}

}  // namespace kestrune::commands::activity_log
