#include "commands/activity_log/activity_queries.h"

#include <algorithm>
#include <future>
#include <memory>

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
  auto guard = database.lock();
  FilterClause paged = activity_filter_clause(filters, cursor);
  FilterClause all = activity_filter_clause(filters);
  const std::string paged_from = activity_targets(filters, paged.params);
  const std::string all_from = activity_targets(filters, all.params);
  const std::uint64_t effective = limit == 0 ? 1 : std::min(limit, kMaxPage);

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
