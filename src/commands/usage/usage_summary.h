#pragma once
// The usage report: totals over every record, and groups by model, session, provider and day.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/usage/usage_record.h"
#include "records/records.h"

namespace kestrune::commands::usage {

struct ModelUsage {
  std::string model;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  double total_cost = 0;
  std::uint64_t count = 0;
};

struct SessionUsage {
  std::string session_id;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  double total_cost = 0;
  std::uint64_t count = 0;
  std::string first_ts;  // of the first record read, newest first: the session's latest time
};

struct ProviderUsage {
  std::string provider;
  double total_cost = 0;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint32_t images = 0;  // images generated plus image edits
  std::uint32_t video_seconds = 0;
  std::uint64_t count = 0;
};

struct DailyUsage {
  std::string date;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t reasoning_tokens = 0;
  double total_cost = 0;
  std::uint64_t count = 0;
  std::uint32_t images = 0;  // images generated alone
  std::uint32_t video_seconds = 0;
  std::uint64_t voice_seconds = 0;
  std::uint32_t searches = 0;
};

struct UsageSummary {
  std::uint64_t total_input_tokens = 0;
  std::uint64_t total_output_tokens = 0;
  std::uint64_t total_reasoning_tokens = 0;
  std::uint64_t total_cached_tokens = 0;
  double total_cost = 0;
  std::uint64_t record_count = 0;
  std::vector<ModelUsage> by_model;
  std::vector<SessionUsage> by_session;
  std::vector<ProviderUsage> by_provider;
  std::vector<DailyUsage> daily;
  std::uint32_t total_images = 0;
  std::uint32_t total_video_seconds = 0;
  std::uint64_t total_voice_seconds = 0;
  std::uint32_t total_searches = 0;
  std::uint32_t total_image_edits = 0;
};

// At most this many days, the latest, are listed under "daily".
inline constexpr std::size_t kDailyRows = 30;

// One pass over the records in the order given (newest first).
UsageSummary compute_usage_summary(const std::vector<UsageRecord>& records);

inline auto describe(records::For<ModelUsage> r) {
  return r.record("ModelUsage", r.required("model", &ModelUsage::model),
                  r.required("inputTokens", &ModelUsage::input_tokens),
                  r.required("outputTokens", &ModelUsage::output_tokens),
                  r.required("totalCost", &ModelUsage::total_cost), r.required("count", &ModelUsage::count));
}

inline auto describe(records::For<SessionUsage> r) {
  return r.record("SessionUsage", r.required("sessionId", &SessionUsage::session_id),
                  r.required("inputTokens", &SessionUsage::input_tokens),
                  r.required("outputTokens", &SessionUsage::output_tokens),
                  r.required("totalCost", &SessionUsage::total_cost), r.required("count", &SessionUsage::count),
                  r.required("firstTs", &SessionUsage::first_ts));
}

inline auto describe(records::For<ProviderUsage> r) {
  return r.record("ProviderUsage", r.required("provider", &ProviderUsage::provider),
                  r.required("totalCost", &ProviderUsage::total_cost),
                  r.required("inputTokens", &ProviderUsage::input_tokens),
                  r.required("outputTokens", &ProviderUsage::output_tokens),
                  r.required("images", &ProviderUsage::images),
                  r.required("videoSeconds", &ProviderUsage::video_seconds),
                  r.required("count", &ProviderUsage::count));
}

inline auto describe(records::For<DailyUsage> r) {
  return r.record("DailyUsage", r.required("date", &DailyUsage::date),
                  r.required("inputTokens", &DailyUsage::input_tokens),
                  r.required("outputTokens", &DailyUsage::output_tokens),
                  r.required("reasoningTokens", &DailyUsage::reasoning_tokens),
                  r.required("totalCost", &DailyUsage::total_cost), r.required("count", &DailyUsage::count),
                  r.required("images", &DailyUsage::images), r.required("videoSeconds", &DailyUsage::video_seconds),
                  r.required("voiceSeconds", &DailyUsage::voice_seconds),
                  r.required("searches", &DailyUsage::searches));
}

inline auto describe(records::For<UsageSummary> r) {
  return r.record("UsageSummary", r.required("totalInputTokens", &UsageSummary::total_input_tokens),
                  r.required("totalOutputTokens", &UsageSummary::total_output_tokens),
                  r.required("totalReasoningTokens", &UsageSummary::total_reasoning_tokens),
                  r.required("totalCachedTokens", &UsageSummary::total_cached_tokens),
                  r.required("totalCost", &UsageSummary::total_cost),
                  r.required("recordCount", &UsageSummary::record_count),
                  r.required("byModel", &UsageSummary::by_model), r.required("bySession", &UsageSummary::by_session),
                  r.required("byProvider", &UsageSummary::by_provider), r.required("daily", &UsageSummary::daily),
                  r.required("totalImages", &UsageSummary::total_images),
                  r.required("totalVideoSeconds", &UsageSummary::total_video_seconds),
                  r.required("totalVoiceSeconds", &UsageSummary::total_voice_seconds),
                  r.required("totalSearches", &UsageSummary::total_searches),
                  r.required("totalImageEdits", &UsageSummary::total_image_edits));
}

}  // namespace kestrune::commands::usage
