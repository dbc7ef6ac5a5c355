#include "commands/usage/usage_commands.h"

#include "commands/usage/iso_time.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"

namespace kestrune::commands::usage {

void record_usage(const std::optional<std::string>& sandbox_path, std::string session_id, std::string model,
                  std::uint64_t input_tokens, std::uint64_t output_tokens, std::string source,
                  const UsageCounters& c) {
  UsageRecord record;
  record.ts = now_iso8601();
  record.session_id = std::move(session_id);
  record.model = std::move(model);
  record.source = std::move(source);
  record.input_tokens = input_tokens;
  record.output_tokens = output_tokens;
  record.reasoning_tokens = c.reasoning_tokens;
  record.cached_tokens = c.cached_tokens;
  record.images_generated = c.images_generated;
  record.web_searches = c.web_searches;
  record.x_searches = c.x_searches;
  record.doc_searches = c.doc_searches;
  record.video_seconds = c.video_seconds;
  record.voice_seconds = c.voice_seconds;
  record.image_edits = c.image_edits;
  record.tts_characters = c.tts_characters;
  record.stt_seconds = c.stt_seconds;
  record.music_seconds = c.music_seconds;
  record.structured_requests = c.structured_requests;
  record.embeddings_texts = c.embeddings_texts;
  record.planning_reviews = c.planning_reviews;
  record_usage_event(sandbox_path.value_or(""), priced(record));
}

std::expected<std::vector<UsageRecord>, std::string> get_usage_records(db::DatabaseHandle& database) {
  auto guard = database.lock();
  return load_usage_records(*guard);
}

std::expected<UsageSummary, std::string> get_usage_summary(db::DatabaseHandle& database) {
  auto guard = database.lock();
  auto records = load_usage_records(*guard);
  if (!records) return std::unexpected(records.error());
  return compute_usage_summary(*records);
}

void set_sandbox_path(state::AppState& state, const std::string& sandbox_path) {
  if (!sandbox_path.empty()) state.sandbox_path->set(sandbox_path);
}

std::expected<std::string, std::string> get_app_data_dir(const state::AppState& state) {
  auto dir = state.app_data_dir->get();
  if (!dir) return std::unexpected(std::string("App data directory not available"));
  return *dir;
}

}  // namespace kestrune::commands::usage
