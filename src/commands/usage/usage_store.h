#pragma once
// Metering writes to the store's `usage` and `telemetry` tables. Callers hand over a record and
// return at once; the store's background-write sequence writes the rows one at a time in the
// order they were handed over, each under the store's lock, then tells the page
// ("usage-updated", and the open cost alerts as "usage-alert"). Failures go to the log only.
// Every value is bound to the statement, never pasted into it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/usage/usage_record.h"
#include "db/database.h"
#include "records/records.h"
#include "shell/app_handle.h"
#include "shell/event.h"

namespace kestrune::commands::usage {

inline constexpr std::string_view kUsageUpdatedEvent = "usage-updated";
inline constexpr std::string_view kUsageAlertEvent = "usage-alert";

// A row of the store's alert table as "usage-alert" carries it: every column, by name in byte
// order as the row is read (the id and time as the store gives them).
struct UsageAlert {
  bool acknowledged = false;
  std::string alert_type;
  nlohmann::json id;
  std::string message;
  std::string model;
  std::string session_id;
  std::string severity;
  double threshold = 0;
  nlohmann::json ts;
  double value = 0;
};
inline auto describe(records::For<UsageAlert> r) {
  using A = UsageAlert;
  return r.record("UsageAlert", r.required("acknowledged", &A::acknowledged), r.required("alert_type", &A::alert_type),
                  r.required("id", &A::id), r.required("message", &A::message), r.required("model", &A::model),
                  r.required("session_id", &A::session_id), r.required("severity", &A::severity),
                  r.required("threshold", &A::threshold), r.required("ts", &A::ts), r.required("value", &A::value));
}

inline constexpr shell::PageEvent<void> kUsageUpdated{kUsageUpdatedEvent};
inline constexpr shell::PageEvent<std::vector<UsageAlert>> kUsageAlert{kUsageAlertEvent};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kUsageUpdated), shell::declared(kUsageAlert)};

// The open alerts of the store's rows; a row that does not read as an alert is left out.
std::vector<UsageAlert> open_alerts(const std::vector<nlohmann::json>& rows);

// The application the writers send their events through; set once at start-up, then kept.
void set_usage_app_handle(const std::shared_ptr<shell::AppHandle>& app);

// Writes `record` in the background. Does nothing before start-up has opened the store. The
// sandbox path is accepted for the callers' convenience and not used.
void record_usage_event(std::string_view sandbox_path, UsageRecord record);

// Writes one telemetry row for an agent tool call in the background; no event is sent.
void record_tool_telemetry(std::string session_id, std::string tool, std::uint64_t duration_ms,
                           std::uint64_t result_size, bool success);

// The hour bucket of a YYYY-MM-DDTHH:MM:SSZ time: "YYYY-MM-DD HH:00".
std::string hour_bucket(std::string_view iso_time);

// Every usage row, newest first; the store's error when it cannot be read. The caller holds the
// store's lock.
std::expected<std::vector<UsageRecord>, std::string> load_usage_records(db::Database& database);

// The row writers themselves, run by the background sequence (and by benchmarks directly). Each
// takes the store's lock for its whole work.
void write_usage_row(db::DatabaseHandle& handle, const UsageRecord& record);
void write_telemetry_row(db::DatabaseHandle& handle, const std::string& ts, const std::string& session_id,
                         const std::string& tool, std::uint64_t duration_ms, std::uint64_t result_size, bool success);

}  // namespace kestrune::commands::usage
