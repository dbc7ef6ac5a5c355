// Alerts raised by the schema's events, and tool performance from the telemetry views; both on
// the memory client.
#include <algorithm>

#include "commands/surreal/surreal_console.h"
#include "db/memory.h"
#include "db/query.h"

namespace kestrune::commands::surreal {
namespace {

constexpr std::uint32_t kMostHours = 168;
constexpr std::uint64_t kRowsPerHour = 20;
constexpr std::uint64_t kDefaultHourlyRows = 960;
constexpr std::string_view kAlertPrefix = "alert:";

// Turns a failed query into an empty list, so the caller cannot tell a failure from a table
// without rows.
Rows rows_or_none(std::expected<Rows, std::string> rows) { return rows ? std::move(*rows) : Rows{}; }

}  // namespace

std::expected<Rows, std::string> surreal_get_alerts(db::DatabaseHandle& handle, std::optional<bool> acknowledged) {
  // No value means both kinds of alert. The filter is one of three fixed texts, so no caller input
  // enters the query.
  const std::string filter = !acknowledged ? "" : *acknowledged ? "WHERE acknowledged = true" : "WHERE acknowledged = false";
  auto guard = handle.lock();
  return db::db_query(*guard->memory, "SELECT * FROM alert " + filter + " ORDER BY ts DESC LIMIT 100;");
}

std::expected<void, std::string> surreal_acknowledge_alert(db::DatabaseHandle& handle, const std::string& alert_id) {
  // Both "alert:abc" and "abc" give the key "abc". It is bound as a variable, not joined into the
  // query text.
  const std::string key = alert_id.starts_with(kAlertPrefix) ? alert_id.substr(kAlertPrefix.size()) : alert_id;
  auto guard = handle.lock();
  db::surreal::Object variables;
  variables.insert_or_assign("key", db::surreal::Value(key));
  auto response = guard->memory->query("UPDATE type::record('alert', $key) SET acknowledged = true;", variables);
  if (!response) return std::unexpected(response.error().message);
  return {};
}

std::expected<std::uint64_t, std::string> surreal_clear_alerts(db::DatabaseHandle& handle) {
  auto guard = handle.lock();
  // Counted before the delete, since the rows are gone afterwards. The same guard covers both
  // queries, so no other holder of this lock can come between them.
  const std::uint64_t count =
      db::count_of(db::db_query(*guard->memory, "SELECT count() AS total FROM alert WHERE acknowledged = true GROUP ALL;"));
  auto response = guard->memory->query("DELETE alert WHERE acknowledged = true;");
  if (!response) return std::unexpected(response.error().message);
  return count;
}

ToolPerf surreal_tool_perf(db::DatabaseHandle& handle, std::optional<std::uint32_t> hours) {
  // 24 hours give 480 rows and 500 hours are cut to 168, so 3360; no value gives 960. The limit
  // counts rows, not time, so the rows returned may span more or fewer hours than asked.
  const std::uint64_t hourly_limit = hours ? std::min(*hours, kMostHours) * kRowsPerHour : kDefaultHourlyRows;
  auto guard = handle.lock();
  ToolPerf perf;
  perf.hourly = rows_or_none(db::db_query(
      *guard->memory, "SELECT * FROM tool_perf_hourly ORDER BY hour DESC LIMIT " + std::to_string(hourly_limit) + ";"));
  perf.daily = rows_or_none(db::db_query(*guard->memory, "SELECT * FROM tool_perf_daily ORDER BY date DESC LIMIT 300;"));
  // Built from the whole daily table, regardless of hours and of the 300-row limit above. avg_ms
  // is the plain mean of the daily averages: 100 and 200 give 150, whatever the call counts.
  perf.summary = rows_or_none(db::db_query(
      *guard->memory,
      "SELECT tool, math::sum(call_count) AS total_calls, math::mean(avg_ms) AS avg_ms, math::max(max_ms) AS max_ms, "
      "math::sum(error_count) AS total_errors FROM tool_perf_daily GROUP BY tool ORDER BY total_calls DESC;"));
  return perf;
}

}  // namespace kestrune::commands::surreal
