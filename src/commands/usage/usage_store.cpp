#include "commands/usage/usage_store.h"

#include <spdlog/spdlog.h>

#include <mutex>

#include "commands/usage/iso_time.h"
#include "db/query.h"
#include "db/rows.h"
#include "base/logger.h"
#include "records/rows.h"

namespace kestrune::commands::usage {
namespace {

constexpr const char* kLogTarget = "kestrune_lib::commands::usage";

constexpr std::string_view kOpenAlerts = "SELECT * FROM alert WHERE acknowledged = false ORDER BY ts DESC LIMIT 5;";
constexpr std::string_view kAllUsage = "SELECT * FROM usage ORDER BY ts DESC;";

std::shared_ptr<spdlog::logger> log() { return base::logger_for(kLogTarget); }

std::once_flag app_handle_once;
// Never destroyed, as the statements below: a write may still run as the program exits.
std::weak_ptr<shell::AppHandle>& app_handle() {
  static auto* held = new std::weak_ptr<shell::AppHandle>();
  return *held;
}

// The statements write every stored field of their record; the time arrives as text.
template <class Row>
std::string create_statement(std::string_view table, std::string_view extra = {}) {
  return "CREATE " + std::string(table) + " SET " +
         db::assignment_list(records::row_names<Row>(), {{"ts", "<datetime> $ts"}}) + std::string(extra) + ";";
}

// Runs one write statement on the memory client, whose database holds the usage, telemetry
// and alert tables; the request's error, or the statement's own.
std::expected<void, std::string> run_write(db::Database& database, std::string_view statement,
                                           db::surreal::Object variables) {
  auto rows = db::db_query_variables(*database.memory, statement, std::move(variables));
  if (!rows) return std::unexpected(rows.error());
  return {};
}

// The provider is stored beside the record's own fields: the one the call was booked under, else
// the one named after its model.
db::surreal::Object usage_variables(const UsageRecord& record) {
  auto variables = db::row_variables(record);
  variables.insert_or_assign("provider", record.provider_label());
  return variables;
}

}  // namespace

void set_usage_app_handle(const std::shared_ptr<shell::AppHandle>& app) {
  std::call_once(app_handle_once, [&] { app_handle() = app; });
}

std::string hour_bucket(std::string_view iso_time) {
  std::string bucket(iso_time.substr(0, 13));
  bucket += ":00";
  for (char& c : bucket) {
    if (c == 'T') c = ' ';
  }
  return bucket;
}

std::vector<UsageAlert> open_alerts(const std::vector<nlohmann::json>& rows) {
  std::vector<UsageAlert> alerts;
  for (const auto& row : rows) {
    auto alert = records::from_json<UsageAlert>(row);
    if (alert) alerts.push_back(std::move(*alert));
    else log()->error("[usage] alert row not read: {}", alert.error());
  }
  return alerts;
}

void write_usage_row(db::DatabaseHandle& handle, const UsageRecord& record) {
  // Never destroyed: a write still running on the store's writer as the program exits would read
  // it after static objects have gone.
  static const auto* insert = new std::string(create_statement<UsageRecord>("usage", ", provider = $provider"));
  auto database = handle.lock();
  if (auto written = run_write(*database, *insert, usage_variables(record)); !written) {
    // A refused row is reported like a failed request and tells the page nothing.
    log()->error("[usage] SurrealDB write failed: {}", written.error());
    return;
  }
  auto app = app_handle().lock();
  if (!app) return;
  shell::emit(*app, kUsageUpdated);
  auto alerts = db::db_query(*database->memory, kOpenAlerts);
  if (alerts && !alerts->empty()) shell::emit(*app, kUsageAlert, open_alerts(*alerts));
}

void write_telemetry_row(db::DatabaseHandle& handle, const std::string& ts, const std::string& session_id,
                         const std::string& tool, std::uint64_t duration_ms, std::uint64_t result_size, bool success) {
  static const auto* insert = new std::string(create_statement<TelemetryRow>("telemetry"));  // as above
  const TelemetryRow row{ts, session_id, tool, duration_ms, result_size, success, hour_bucket(ts)};
  auto database = handle.lock();
  auto written = run_write(*database, *insert, db::row_variables(row));
  if (!written) log()->warn("[telemetry] write failed: {}", written.error());
}

void record_usage_event(std::string_view /*sandbox_path*/, UsageRecord record) {
  auto handle = db::global_db();
  if (!handle) return;
  // The alerts a row raises are stamped when it is written, and every write tells the page the
  // open alerts then: rows go in the order they were recorded.
  handle->background_writes().post(
      [handle, record = std::move(record)] { write_usage_row(*handle, record); }, "usage write");
}

void record_tool_telemetry(std::string session_id, std::string tool, std::uint64_t duration_ms,
                           std::uint64_t result_size, bool success) {
  auto handle = db::global_db();
  if (!handle) return;
  // Behind the usage rows on the store's one writer, rather than a thread of its own waiting on
  // the store's lock.
  handle->background_writes().post(
      [handle, ts = now_iso8601(), session_id = std::move(session_id), tool = std::move(tool), duration_ms,
       result_size, success] { write_telemetry_row(*handle, ts, session_id, tool, duration_ms, result_size, success); },
      "telemetry write");
}

std::expected<std::vector<UsageRecord>, std::string> load_usage_records(db::Database& database) {
  // A store that cannot be read (its engine host down) is an error, never an empty list.
  auto rows = db::db_query(*database.memory, kAllUsage);
  if (!rows) return std::unexpected(rows.error());
  std::vector<UsageRecord> records;
  records.reserve(rows->size());
  for (const auto& row : *rows) records.push_back(UsageRecord::from_row(row));
  return records;
}

}  // namespace kestrune::commands::usage
