#pragma once
// One metered model or media call: the usage record, its JSON form for the page, how a stored
// row reads back into it, and how it is priced.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "pricing/model_pricing.h"
#include "records/records.h"
#include "records/rows.h"

namespace kestrune::commands::usage {

struct UsageRecord {
  std::string ts;
  std::string session_id;
  std::string model;
  std::uint64_t iteration = 0;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t reasoning_tokens = 0;
  std::uint64_t cached_tokens = 0;
  double input_cost = 0;
  double output_cost = 0;
  double total_cost = 0;
  std::string source;
  std::uint32_t images_generated = 0;
  std::uint32_t video_seconds = 0;
  std::uint64_t voice_seconds = 0;
  std::uint32_t web_searches = 0;
  std::uint32_t x_searches = 0;
  std::uint32_t doc_searches = 0;
  std::uint32_t image_edits = 0;
  std::uint64_t tts_characters = 0;
  std::uint64_t stt_seconds = 0;
  std::uint32_t music_seconds = 0;
  std::uint32_t structured_requests = 0;
  std::uint32_t embeddings_texts = 0;
  std::uint32_t planning_reviews = 0;
  std::int64_t cost_ticks = 0;  // the managed service's own unit; never stored
  // The provider label the call is booked under, stored in the row's `provider` column; empty:
  // the label named after `model` (provider_for_model). Outside the page's form.
  std::string provider;

  // A record stamped with the current time and otherwise empty.
  static UsageRecord create();

  // A stored row read back leniently (records::from_row_leniently): a value of the wrong kind
  // reads as empty or 0; never fails. Its `provider` column is kept when it is a text.
  static UsageRecord from_row(const nlohmann::json& row);

  // The record with its three costs computed from `pricing`, and `ts` stamped when empty.
  UsageRecord with_cost(const pricing::ModelPricing& pricing) const;

  // `provider`, else the label named after `model`.
  std::string provider_label() const;
};

// The JSON form for the page: camelCase keys in declaration order; a cost that is not finite
// is written as null. The stored row (table `usage`) names each field in snake_case.
inline auto describe(records::For<UsageRecord> r) {
  using U = UsageRecord;
  return r
      .record("UsageRecord", r.required("ts", &U::ts), r.required("sessionId", &U::session_id),
              r.required("model", &U::model), r.required("iteration", &U::iteration),
              r.required("inputTokens", &U::input_tokens), r.required("outputTokens", &U::output_tokens),
              r.required("reasoningTokens", &U::reasoning_tokens), r.required("cachedTokens", &U::cached_tokens),
              r.required("inputCost", &U::input_cost), r.required("outputCost", &U::output_cost),
              r.required("totalCost", &U::total_cost), r.required("source", &U::source),
              r.required("imagesGenerated", &U::images_generated), r.required("videoSeconds", &U::video_seconds),
              r.required("voiceSeconds", &U::voice_seconds), r.required("webSearches", &U::web_searches),
              r.required("xSearches", &U::x_searches), r.required("docSearches", &U::doc_searches),
              r.required("imageEdits", &U::image_edits), r.required("ttsCharacters", &U::tts_characters),
              r.required("sttSeconds", &U::stt_seconds), r.required("musicSeconds", &U::music_seconds),
              r.required("structuredRequests", &U::structured_requests),
              r.required("embeddingsTexts", &U::embeddings_texts),
              r.required("planningReviews", &U::planning_reviews),
              r.required("costTicks", &U::cost_ticks).not_stored())
      .stored_in_snake_case();
}

// One tool call as the `telemetry` table stores it.
struct TelemetryRow {
  std::string ts;
  std::string session_id;
  std::string tool;
  std::uint64_t duration_ms = 0;
  std::uint64_t result_size = 0;
  bool success = false;
  std::string hour;
};
inline auto describe(records::For<TelemetryRow> r) {
  using T = TelemetryRow;
  return r.record("TelemetryRow", r.required("ts", &T::ts), r.required("session_id", &T::session_id),
                  r.required("tool", &T::tool), r.required("duration_ms", &T::duration_ms),
                  r.required("result_size", &T::result_size), r.required("success", &T::success),
                  r.required("hour", &T::hour));
}

}  // namespace kestrune::commands::usage
