#include "commands/usage/usage_store.h"

#include <spdlog/spdlog.h>

#include <mutex>

#include "commands/usage/iso_time.h"
#include "commands/usage/provider_label.h"
#include "db/query.h"
#include "base/logger.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::usage {
namespace {

constexpr const char* kLogTarget = "kestrune_lib::commands::usage";

constexpr std::string_view kInsertUsage =
    "CREATE usage SET ts = <datetime> $ts, session_id = $session_id, model = $model, provider = $provider, "
    "iteration = $iteration, input_tokens = $input_tokens, output_tokens = $output_tokens, "
    "reasoning_tokens = $reasoning_tokens, cached_tokens = $cached_tokens, input_cost = $input_cost, "
    "output_cost = $output_cost, total_cost = $total_cost, source = $source, images_generated = $images_generated, "
    "video_seconds = $video_seconds, voice_seconds = $voice_seconds, web_searches = $web_searches, "
    "x_searches = $x_searches, doc_searches = $doc_searches, image_edits = $image_edits, "
    "tts_characters = $tts_characters, stt_seconds = $stt_seconds, music_seconds = $music_seconds, "
    "structured_requests = $structured_requests, embeddings_texts = $embeddings_texts, "
    "planning_reviews = $planning_reviews;";

constexpr std::string_view kInsertTelemetry =
    "CREATE telemetry SET ts = <datetime> $ts, session_id = $session_id, tool = $tool, duration_ms = $duration_ms, "
    "result_size = $result_size, success = $success, hour = $hour;";

constexpr std::string_view kOpenAlerts = "SELECT * FROM alert WHERE acknowledged = false ORDER BY ts DESC LIMIT 5;";
constexpr std::string_view kAllUsage = "SELECT * FROM usage ORDER BY ts DESC;";

std::shared_ptr<spdlog::logger> log() { return base::logger_for(kLogTarget); }

std::once_flag app_handle_once;
std::weak_ptr<shell::AppHandle> app_handle;

// Runs one write statement on the memory client, whose database holds the usage, telemetry
// and alert tables; the request's error, or the statement's own.
std::expected<void, std::string> run_write(db::Database& database, std::string_view statement, db::Bindings bindings) {
  auto rows = db::db_query_bound(*database.memory, statement, std::move(bindings));
  if (!rows) return std::unexpected(rows.error());
  return {};
}

db::Bindings usage_bindings(const UsageRecord& r) {
  return {{"ts", r.ts},
          {"session_id", r.session_id},
          {"model", r.model},
          {"provider", std::string(provider_for_model(r.model))},
          {"iteration", r.iteration},
          {"input_tokens", r.input_tokens},
          {"output_tokens", r.output_tokens},
          {"reasoning_tokens", r.reasoning_tokens},
          {"cached_tokens", r.cached_tokens},
          {"input_cost", r.input_cost},
          {"output_cost", r.output_cost},
          {"total_cost", r.total_cost},
          {"source", r.source},
          {"images_generated", r.images_generated},
          {"video_seconds", r.video_seconds},
          {"voice_seconds", r.voice_seconds},
          {"web_searches", r.web_searches},
          {"x_searches", r.x_searches},
          {"doc_searches", r.doc_searches},
          {"image_edits", r.image_edits},
          {"tts_characters", r.tts_characters},
          {"stt_seconds", r.stt_seconds},
          {"music_seconds", r.music_seconds},
          {"structured_requests", r.structured_requests},
          {"embeddings_texts", r.embeddings_texts},
          {"planning_reviews", r.planning_reviews}};
}

}  // namespace

void set_usage_app_handle(const std::shared_ptr<shell::AppHandle>& app) {
  std::call_once(app_handle_once, [&] { app_handle = app; });
}

std::string hour_bucket(std::string_view iso_time) {
  std::string bucket(iso_time.substr(0, 13));
  bucket += ":00";
  for (char& c : bucket) {
    if (c == 'T') c = ' ';
  }
  return bucket;
}

void write_usage_row(db::DatabaseHandle& handle, const UsageRecord& record) {
  auto database = handle.lock();
  if (auto written = run_write(*database, kInsertUsage, usage_bindings(record)); !written) {
    // A refused row is reported like a failed request and tells the page nothing.
    log()->error("[usage] SurrealDB write failed: {}", written.error());
    return;
  }
  auto app = app_handle.lock();
  if (!app) return;
  app->emit(kUsageUpdatedEvent, "null");
  auto alerts = db::db_query(*database->memory, kOpenAlerts);
  if (alerts && !alerts->empty()) app->emit(kUsageAlertEvent, nlohmann::json(*alerts).dump());
}

void write_telemetry_row(db::DatabaseHandle& handle, const std::string& ts, const std::string& session_id,
                         const std::string& tool, std::uint64_t duration_ms, std::uint64_t result_size, bool success) {
  auto database = handle.lock();
  auto written = run_write(*database, kInsertTelemetry,
                           {{"ts", ts},
                            {"session_id", session_id},
                            {"tool", tool},
                            {"duration_ms", duration_ms},
                            {"result_size", result_size},
                            {"success", success},
                            {"hour", hour_bucket(ts)}});
  if (!written) log()->warn("[telemetry] write failed: {}", written.error());
}

void record_usage_event(std::string_view /*sandbox_path*/, UsageRecord record) {
  auto handle = db::global_db();
  if (!handle) return;
  runtime::spawn([handle = std::move(handle), record = std::move(record)] { write_usage_row(*handle, record); },
                 "usage write");
}

void record_tool_telemetry(std::string session_id, std::string tool, std::uint64_t duration_ms,
                           std::uint64_t result_size, bool success) {
  auto handle = db::global_db();
  if (!handle) return;
  runtime::spawn(
      [handle = std::move(handle), ts = now_iso8601(), session_id = std::move(session_id), tool = std::move(tool),
       duration_ms, result_size, success] {
        write_telemetry_row(*handle, ts, session_id, tool, duration_ms, result_size, success);
      },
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
