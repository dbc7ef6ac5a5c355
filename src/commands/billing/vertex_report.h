#pragma once
// The signed usage report of one Vertex AI operation made in managed mode, and the credentials
// it is sent with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "records/records.h"

namespace kestrune::commands::billing {

struct VertexUsageReport {
  std::string model;
  std::optional<std::uint64_t> input_tokens;
  std::optional<std::uint64_t> output_tokens;
  std::optional<std::uint64_t> cached_tokens;
  std::optional<std::uint32_t> unit_count;  // images made, or seconds of video
  std::optional<std::uint64_t> latency_ms;
  std::string endpoint;          // "/vertex/ocr", "/vertex/image/predict", "/vertex/video/predict"
  std::uint64_t timestamp = 0;   // milliseconds since the Unix epoch; 0 asks the reporter to stamp it
  std::string nonce;             // empty asks the reporter for a fresh UUID
};

// Compact JSON in field order; an absent count is left out, never written as null.
inline auto describe(records::For<VertexUsageReport> r) {
  return r.record("VertexUsageReport", r.required("model", &VertexUsageReport::model),
                  r.omitted("input_tokens", &VertexUsageReport::input_tokens),
                  r.omitted("output_tokens", &VertexUsageReport::output_tokens),
                  r.omitted("cached_tokens", &VertexUsageReport::cached_tokens),
                  r.omitted("unit_count", &VertexUsageReport::unit_count),
                  r.omitted("latency_ms", &VertexUsageReport::latency_ms),
                  r.required("endpoint", &VertexUsageReport::endpoint),
                  r.required("timestamp", &VertexUsageReport::timestamp),
                  r.required("nonce", &VertexUsageReport::nonce));
}

inline constexpr std::string_view kImagePredictEndpoint = "/vertex/image/predict";
inline constexpr std::string_view kVideoPredictEndpoint = "/vertex/video/predict";

// The report of one media generation: `units` images or seconds of video made at `endpoint`,
// with the call's duration when the caller timed it; the reporter stamps it.
inline VertexUsageReport media_usage_report(std::string model, std::string_view endpoint, std::uint32_t units,
                                            std::optional<std::uint64_t> latency_ms = std::nullopt) {
  VertexUsageReport report;
  report.model = std::move(model);
  report.unit_count = units;
  report.latency_ms = latency_ms;
  report.endpoint = std::string(endpoint);
  return report;
}

// Where reports go and with which key. The key is held only to sign and authorise; it is never
// logged.
struct BillingCredentials {
  std::string base_url;  // the maker's service origin
  std::string api_key;
};

}  // namespace kestrune::commands::billing
