#include "commands/usage/usage_record.h"

#include "commands/usage/iso_time.h"

namespace kestrune::commands::usage {
namespace {

std::string text_of(const nlohmann::json& row, const char* key) {
  auto found = row.find(key);
  if (found == row.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

// Only integers of 0 or more count: a negative value, a fraction or a text reads as 0.
std::uint64_t unsigned_of(const nlohmann::json& row, const char* key) {
  auto found = row.find(key);
  if (found == row.end()) return 0;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
  return 0;
}

std::uint32_t low_bits_of(const nlohmann::json& row, const char* key) {
  return static_cast<std::uint32_t>(unsigned_of(row, key));
}

double float_of(const nlohmann::json& row, const char* key) {
  auto found = row.find(key);
  if (found == row.end() || !found->is_number()) return 0;
  return found->get<double>();
}

std::int64_t signed_of(const nlohmann::json& row, const char* key) {
  auto found = row.find(key);
  if (found == row.end()) return 0;
  if (found->is_number_unsigned()) {
    auto value = found->get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(value) : 0;
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  return 0;
}

}  // namespace

UsageRecord UsageRecord::create() {
  UsageRecord record;
  record.ts = now_iso8601();
  return record;
}

UsageRecord UsageRecord::from_row(const nlohmann::json& row) {
  UsageRecord record;
  if (!row.is_object()) return record;
  record.ts = text_of(row, "ts");
  record.session_id = text_of(row, "session_id");
  record.model = text_of(row, "model");
  record.source = text_of(row, "source");
  record.iteration = unsigned_of(row, "iteration");
  record.input_tokens = unsigned_of(row, "input_tokens");
  record.output_tokens = unsigned_of(row, "output_tokens");
  record.reasoning_tokens = unsigned_of(row, "reasoning_tokens");
  record.cached_tokens = unsigned_of(row, "cached_tokens");
  record.input_cost = float_of(row, "input_cost");
  record.output_cost = float_of(row, "output_cost");
  record.total_cost = float_of(row, "total_cost");
  record.images_generated = low_bits_of(row, "images_generated");
  record.video_seconds = low_bits_of(row, "video_seconds");
  record.voice_seconds = unsigned_of(row, "voice_seconds");
  record.web_searches = low_bits_of(row, "web_searches");
  record.x_searches = low_bits_of(row, "x_searches");
  record.doc_searches = low_bits_of(row, "doc_searches");
  record.image_edits = low_bits_of(row, "image_edits");
  record.tts_characters = unsigned_of(row, "tts_characters");
  record.stt_seconds = unsigned_of(row, "stt_seconds");
  record.music_seconds = low_bits_of(row, "music_seconds");
  record.structured_requests = low_bits_of(row, "structured_requests");
  record.embeddings_texts = low_bits_of(row, "embeddings_texts");
  record.planning_reviews = low_bits_of(row, "planning_reviews");
  record.cost_ticks = signed_of(row, "cost_ticks");
  return record;
}

UsageRecord UsageRecord::with_cost(const ModelPricing& p) const {
  UsageRecord priced = *this;
  const double input = static_cast<double>(input_tokens);
  const double cached = static_cast<double>(cached_tokens);
  priced.input_cost = p.input_per_m * input / 1'000'000.0 - (p.input_per_m - p.cached_per_m) * cached / 1'000'000.0;
  priced.output_cost = p.output_per_m * static_cast<double>(output_tokens) / 1'000'000.0 +
                       p.reasoning_per_m * static_cast<double>(reasoning_tokens) / 1'000'000.0 +
                       p.per_image * (static_cast<double>(images_generated) + static_cast<double>(image_edits)) +
                       p.per_video_second * static_cast<double>(video_seconds) +
                       p.per_voice_second * static_cast<double>(voice_seconds) +
                       p.per_search * (static_cast<double>(web_searches) + static_cast<double>(x_searches) +
                                       static_cast<double>(doc_searches));
  priced.total_cost = priced.input_cost + priced.output_cost;
  if (priced.ts.empty()) priced.ts = now_iso8601();
  return priced;
}

}  // namespace kestrune::commands::usage
