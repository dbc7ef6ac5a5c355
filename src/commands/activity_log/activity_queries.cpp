#include "commands/activity_log/activity_queries.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>

#include "base/dates.h"
#include "commands/activity_log/activity_cursor.h"
#include "db/query.h"
#include "db/surreal/client.h"
#include "db/value_json.h"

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

// Each pair's entries per hour, oldest hour first, as the hourly counts per source and level
// hold them (kept by the engine with every write and delete).
struct PairHours {
  std::vector<std::vector<std::pair<std::int64_t, std::uint64_t>>> hours;  // by pair
  bool read = false;                                                       // the statement answered
};
PairHours pair_hours(db::surreal::Client& client, const Pairs& pairs) {
  db::Bindings params;
  std::string targets;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::string source = "$pair_source_" + std::to_string(i), level = "$pair_level_" + std::to_string(i);
    if (i > 0) targets += ", ";
    targets += "activity_level_hourly:[" + source + ", " + level + ", NONE]..=[" + source + ", " + level + ", ..]";
    params.emplace_back(source.substr(1), pairs[i].first);
    params.emplace_back(level.substr(1), pairs[i].second);
  }
  auto rows = db::db_query_bound(client, "SELECT source, level, hour, count FROM " + targets + ";", std::move(params));
  PairHours found;
  found.hours.resize(pairs.size());
  if (!rows) return found;
  found.read = true;
  std::map<std::pair<std::string, std::string>, std::size_t> index;
  for (std::size_t i = 0; i < pairs.size(); ++i) index.emplace(pairs[i], i);
  std::vector<std::map<std::int64_t, std::uint64_t>> by_hour(pairs.size());
  for (const auto& row : *rows) {
    if (!row.is_object()) continue;
    auto source = row.find("source"), level = row.find("level"), hour = row.find("hour"), count = row.find("count");
    if (source == row.end() || level == row.end() || hour == row.end() || count == row.end() || !source->is_string() ||
        !level->is_string() || !hour->is_string() || hour->get<std::string>().size() < 16 ||
        !count->is_number_integer() || count->get<std::int64_t>() < 0)
      continue;
    auto pair = index.find({source->get<std::string>(), level->get<std::string>()});
    if (pair == index.end()) continue;
    by_hour[pair->second][unix_seconds(hour->get<std::string>())] += count->get<std::uint64_t>();
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) found.hours[i].assign(by_hour[i].begin(), by_hour[i].end());
  return found;
}

// A count reads each matching entry, and the engine answers a few requests at once: the pairs'
// counts are cut into time slices of about equal size, at most kMostCounts in all, none smaller
// than kEntriesPerSlice entries.
constexpr std::size_t kMostCounts = 8;
constexpr std::uint64_t kEntriesPerSlice = 50;

// Hour starts cutting one pair's `hours` into `slices` parts of about equal size, increasing. The
// slices they bound (the first and the last open-ended) share no entry and miss none, wherever
// the entries really lie: the hours only choose where the cuts go.
std::vector<std::int64_t> slice_bounds(const std::vector<std::pair<std::int64_t, std::uint64_t>>& hours,
                                       std::size_t slices) {
  std::uint64_t total = 0;
  for (const auto& [hour, count] : hours) total += count;
  std::vector<std::int64_t> bounds;
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i + 1 < hours.size() && bounds.size() + 1 < slices; ++i) {
    seen += hours[i].second;
    if (seen * slices >= total * (bounds.size() + 1)) bounds.push_back(hours[i + 1].first);
  }
  return bounds;
}

// Bound values the index can range over: the engine's planner does not fold
// "<datetime>$text", so a time condition on a cast reads every entry of the pair.
db::surreal::Object with_times(db::Bindings params, const std::vector<std::pair<std::string, std::int64_t>>& times) {
  db::surreal::Object variables;
  for (auto& [name, value] : params) variables.insert_or_assign(std::move(name), db::json_to_surreal_value(value));
  for (const auto& [name, seconds] : times) variables.insert_or_assign(name, db::surreal::Datetime{seconds, 0});
  return variables;
}

// One pair's part of a statement: its source and level, then `rest`'s conditions.
std::string pair_conditions(std::size_t i, const FilterClause& rest, std::string_view time = {}) {
  std::string text = "source = $pair_source_" + std::to_string(i) + " AND level = $pair_level_" + std::to_string(i);
  if (!time.empty()) text += " AND " + std::string(time);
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

// Entries matching: each pair counted apart, in the time slices its hours suggest, side by side,
// each reading only its own entries. Nothing when a count fails, as for one count.
std::uint64_t count_by_pairs(const std::shared_ptr<db::surreal::Client>& client, const Pairs& pairs,
                             const FilterClause& rest, const PairHours& hours) {
  std::uint64_t all = 0;
  for (const auto& pair : hours.hours)
    for (const auto& [hour, count] : pair) all += count;
  std::vector<std::future<std::expected<Rows, std::string>>> counts;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    std::uint64_t entries = 0;
    for (const auto& [hour, count] : hours.hours[i]) entries += count;
    const std::size_t slices = all == 0 ? 1
                                        : std::max<std::size_t>(1, std::min<std::uint64_t>(kMostCounts * entries / all,
                                                                                           entries / kEntriesPerSlice));
    const std::vector<std::int64_t> bounds = slice_bounds(hours.hours[i], slices);
    for (std::size_t slice = 0; slice <= bounds.size(); ++slice) {
      db::Bindings params = rest.params;
      params.emplace_back("pair_source_" + std::to_string(i), pairs[i].first);
      params.emplace_back("pair_level_" + std::to_string(i), pairs[i].second);
      std::string time;
      std::vector<std::pair<std::string, std::int64_t>> times;
      if (slice > 0) {
        time = "ts >= $slice_start";
        times.emplace_back("slice_start", bounds[slice - 1]);
      }
      if (slice < bounds.size()) {
        time += std::string(time.empty() ? "" : " AND ") + "ts < $slice_end";
        times.emplace_back("slice_end", bounds[slice]);
      }
      counts.push_back(std::async(std::launch::async,
                                  [client, text = std::string("SELECT count() AS total FROM activity WITH INDEX ") +
                                                  kPairIndex + " WHERE " + pair_conditions(i, rest, time) + " GROUP ALL;",
                                   variables = with_times(std::move(params), times)]() mutable {
                                    return db::db_query_variables(*client, text, std::move(variables));
                                  }));
    }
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
              pair_conditions(i, rest, windowed ? "ts >= $window_start" : "") + kOrder + " LIMIT " +
              std::to_string(wanted) + ")";
    }
    // No LIMIT here: over an array the engine keeps the first rows and then sorts those.
    text += std::string("])") + kOrder + ";";
    std::vector<std::pair<std::string, std::int64_t>> times;
    if (windowed) times.emplace_back("window_start", window_end - span);
    auto rows = db::db_query_variables(client, text, with_times(pair_params(pairs, rest), times));
    if (rows && rows->size() > wanted) rows->resize(wanted);
    if (!rows || !windowed || rows->size() >= wanted) return rows;
  }
}

std::expected<ActivityPage, std::string> query_by_pairs(db::DatabaseHandle& database, const ActivityFilters& filters,
                                                        const Pairs& pairs, std::uint64_t effective,
                                                        const std::optional<PageCursor>& cursor) {
  ActivityFilters others = filters;
  others.sources.clear();
  others.levels.clear();
  auto guard = database.lock();
  std::shared_ptr<db::surreal::Client> client = guard->memory;
  auto hours = std::make_shared<const PairHours>(pair_hours(*client, pairs));
  auto counting = std::async(std::launch::async, [client, pairs, all = activity_filter_clause(others), hours] {
    // With no other condition the total is the pairs' hourly counts summed.
    if (!all.text.empty() || !hours->read) return count_by_pairs(client, pairs, all, *hours);
    std::uint64_t total = 0;
    for (const auto& pair : hours->hours)
      for (const auto& [hour, count] : pair) total += count;
    return total;
  });
  // Where the page starts reading saves reads only: the cursor's second, the newest hour or now.
  std::optional<std::int64_t> newest;
  for (const auto& pair : hours->hours)
    if (!pair.empty()) newest = std::max(newest.value_or(pair.back().first), pair.back().first);
  std::int64_t window_end;
  if (cursor) {
    window_end = unix_seconds(cursor->ts) + 1;
  } else if (newest) {
    window_end = *newest + kHour;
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

// The levels the hourly counts hold entries of for `sources`, each once; nothing when they
// cannot be read. Every entry has one level, so these levels and the sources make pairs that
// split the sources' entries into stretches of the source, level and time index.
std::optional<std::vector<std::string>> levels_of_sources(db::surreal::Client& client,
                                                          const std::vector<std::string>& sources) {
  db::Bindings params;
  std::string targets;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string name = "level_source_" + std::to_string(i);
    if (i > 0) targets += ", ";
    targets += "activity_level_hourly:[$" + name + ", NONE]..=[$" + name + ", ..]";
    params.emplace_back(name, sources[i]);
  }
  auto rows = db::db_query_bound(client, "SELECT level, count FROM " + targets + ";", std::move(params));
  if (!rows) return std::nullopt;
  std::vector<std::string> levels;
  for (const auto& row : *rows) {
    if (!row.is_object()) continue;
    auto level = row.find("level"), count = row.find("count");
    if (level == row.end() || !level->is_string() || count == row.end() || !count->is_number_integer() ||
        count->get<std::int64_t>() <= 0)
      continue;
    levels.push_back(level->get<std::string>());
  }
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  return levels;
}

// Sources filtered without levels, categories or a search: read through the same index as
// sources with levels, each source with every level it has entries of. A source's key range
// alone holds its entries in key order, so its newest page would read and sort all of them.
std::optional<ActivityFilters> with_every_level(db::DatabaseHandle& database, const ActivityFilters& filters) {
  if (filters.sources.empty() || !filters.levels.empty() || !filters.categories.empty() || filters.search)
    return std::nullopt;
  std::optional<std::vector<std::string>> levels;
  {
    auto guard = database.lock();
    levels = levels_of_sources(*guard->memory, filters.sources);
  }
  if (!levels || levels->empty()) return std::nullopt;
  ActivityFilters expanded = filters;
  expanded.levels = std::move(*levels);
  return expanded;
}

// No source filtered (the tab as it opens), nor a category or a search: every source and level
// the hourly counts hold entries of, of the levels filtered when there are some. The whole
// table's newest page would otherwise read and sort every entry (no index orders by time
// alone); the pairs' stretches of the source, level and time index hold the same entries.
std::optional<Pairs> every_pair(db::DatabaseHandle& database, const ActivityFilters& filters) {
  if (!filters.sources.empty() || !filters.categories.empty() || filters.search) return std::nullopt;
  std::expected<Rows, std::string> rows;
  {
    auto guard = database.lock();
    rows = db::db_query(*guard->memory, "SELECT source, level, count FROM activity_level_hourly;");
  }
  if (!rows) return std::nullopt;
  Pairs pairs;
  for (const auto& row : *rows) {
    if (!row.is_object()) continue;
    auto source = row.find("source"), level = row.find("level"), count = row.find("count");
    if (source == row.end() || !source->is_string() || level == row.end() || !level->is_string() ||
        count == row.end() || !count->is_number_integer() || count->get<std::int64_t>() <= 0)
      continue;
    if (!filters.levels.empty() &&
        std::find(filters.levels.begin(), filters.levels.end(), level->get<std::string>()) == filters.levels.end())
      continue;
    pairs.emplace_back(source->get<std::string>(), level->get<std::string>());
  }
  // A row per hour: each pair once.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  if (pairs.empty()) return std::nullopt;
  return pairs;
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
  if (const auto expanded = with_every_level(database, filters))
    return query_by_pairs(database, *expanded, activity_level_pairs(*expanded), effective, cursor);
  if (const auto pairs = every_pair(database, filters)) return query_by_pairs(database, filters, *pairs, effective, cursor);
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
