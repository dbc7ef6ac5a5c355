#pragma once
// Bodies of the usage commands: the page meters its own calls, lists every usage record, reads
// the usage report, reports its open project folder and asks for the data folder.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/usage/usage_record.h"
#include "commands/usage/usage_summary.h"
#include "db/database.h"
#include "state/app_state.h"

namespace kestrune::commands::usage {

// The arguments of `record_usage` beyond the session, model, token counts and source.
struct UsageCounters {
  std::uint64_t reasoning_tokens = 0;
  std::uint64_t cached_tokens = 0;
  std::uint32_t images_generated = 0;
  std::uint32_t web_searches = 0;
  std::uint32_t x_searches = 0;
  std::uint32_t doc_searches = 0;
  std::uint32_t video_seconds = 0;
  std::uint64_t voice_seconds = 0;
  std::uint32_t image_edits = 0;
  std::uint64_t tts_characters = 0;
  std::uint64_t stt_seconds = 0;
  std::uint32_t music_seconds = 0;
  std::uint32_t structured_requests = 0;
  std::uint32_t embeddings_texts = 0;
  std::uint32_t planning_reviews = 0;
};

// Stamps, prices and hands the record to the background writer; does not wait for the write.
void record_usage(const std::optional<std::string>& sandbox_path, std::string session_id, std::string model,
                  std::uint64_t input_tokens, std::uint64_t output_tokens, std::string source,
                  const UsageCounters& counters);

std::expected<std::vector<UsageRecord>, std::string> get_usage_records(db::DatabaseHandle& database);
std::expected<UsageSummary, std::string> get_usage_summary(db::DatabaseHandle& database);

// An empty path keeps the folder held before.
void set_sandbox_path(state::AppState& state, const std::string& sandbox_path);
// "App data directory not available" while start-up has not stored it.
std::expected<std::string, std::string> get_app_data_dir(const state::AppState& state);

}  // namespace kestrune::commands::usage
