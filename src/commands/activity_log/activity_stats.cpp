#include "commands/activity_log/activity_stats.h"

#include "base/dates.h"
#include "commands/activity_log/activity_queries.h"
#include "db/query.h"

namespace kestrune::commands::activity_log {
namespace {

using Rows = std::vector<nlohmann::json>;

Rows rows_or_none(std::expected<Rows, std::string> rows) { return rows ? std::move(*rows) : Rows{}; }

std::optional<std::uint64_t> non_negative(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

// Rows whose key column is text and whose count is a non-negative integer, in the store's order.
std::vector<ActivityCount> counts_of(const Rows& rows, const char* key) {
  std::vector<ActivityCount> counts;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    auto name = row.find(key);
    auto count = row.find("count");
    if (name == row.end() || !name->is_string() || count == row.end()) continue;
    auto number = non_negative(*count);
    if (!number) continue;
    counts.push_back({name->get<std::string>(), *number});
  }
  return counts;
}

double number_or_zero(const nlohmann::json& row, const char* key) {
  if (!row.is_object()) return 0;
  auto found = row.find(key);
  return found != row.end() && found->is_number() ? found->get<double>() : 0;
}

ActivityStats whole_log(db::surreal::Client& client) {
  ActivityStats stats;
  const Rows sources = rows_or_none(db::db_query(client, "SELECT * FROM activity_by_source ORDER BY count DESC;"));
  stats.by_source = counts_of(sources, "source");
  stats.by_category =
      counts_of(rows_or_none(db::db_query(client, "SELECT * FROM activity_by_category ORDER BY count DESC;")),
                "category");
  stats.by_tool =
      counts_of(rows_or_none(db::db_query(client, "SELECT * FROM activity_by_tool ORDER BY count DESC;")), "tool");
  for (const auto& group : stats.by_source) stats.total_entries += group.count;
  for (const auto& row : sources) stats.total_cost += number_or_zero(row, "total_cost");
  return stats;
}

ActivityStats since_time(db::surreal::Client& client, const std::string& since) {
  constexpr std::string_view kWhere = "WHERE ts >= <datetime>$since";
  auto run = [&](std::string_view prefix, std::string_view suffix) {
    return rows_or_none(db::db_query_bound(client, std::string(prefix) + std::string(kWhere) + std::string(suffix),
                                           {{"since", since}}));
  };
  ActivityStats stats;
  const Rows totals = run("SELECT count() AS total, math::sum(cost ?? 0) AS total_cost FROM activity ", " GROUP ALL;");
  stats.total_entries = total_of(totals);
  if (!totals.empty()) stats.total_cost = number_or_zero(totals.front(), "total_cost");
  stats.by_source = counts_of(
      run("SELECT source, count() AS count FROM activity ", " GROUP BY source ORDER BY count DESC;"), "source");
  stats.by_category =
      counts_of(run("SELECT category, count() AS count FROM activity ", " GROUP BY category ORDER BY count DESC;"),
                "category");
  stats.by_tool = counts_of(run("SELECT tool, count() AS count FROM activity ",
                                " AND tool IS NOT NONE GROUP BY tool ORDER BY count DESC;"),
                            "tool");
  return stats;
}

}  // namespace

ActivityStats activity_log_stats(db::DatabaseHandle& database, const std::optional<std::string>& since) {
  // A text that is not one whole date-time matches nothing, as a cast that fails would; the
  // engine's cast would keep a valid prefix and count from there.
  if (since && !base::is_iso8601_datetime(*since)) return {};
  auto guard = database.lock();
  return since ? since_time(*guard->memory, *since) : whole_log(*guard->memory);
}

std::expected<std::vector<ActivitySource>, std::string> activity_log_sources(db::DatabaseHandle& database) {
  auto guard = database.lock();
  // math::max of date-times is NONE on this engine; time::max gives the latest.
  auto rows = db::db_query(*guard->memory,
                           "SELECT source_id, source_label, source, time::max(ts) AS last_activity FROM activity "
                           "GROUP BY source_id, source_label, source ORDER BY last_activity DESC;");
  if (!rows) return std::unexpected("Query failed: " + rows.error());
  std::vector<ActivitySource> sources;
  for (const auto& row : *rows) {
    if (!row.is_object()) continue;
    auto text = [&](const char* key) -> const nlohmann::json* {
      auto found = row.find(key);
      return found != row.end() && found->is_string() ? &*found : nullptr;
    };
    const auto *id = text("source_id"), *label = text("source_label"), *source = text("source"),
               *last = text("last_activity");
    if (!id || !label || !source || !last) continue;
    sources.push_back({id->get<std::string>(), label->get<std::string>(), source->get<std::string>(),
                       last->get<std::string>()});
  }
  return sources;
}

}  // namespace kestrune::commands::activity_log
