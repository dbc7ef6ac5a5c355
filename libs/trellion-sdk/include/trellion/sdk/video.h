/*
 * Describes a video generation request and its reply, and declares the one call that exchanges
 * them. The finished videos come inside the reply as base64 text, so a caller holds them all in
 * memory at once and decodes them itself.
 */
#pragma once
// Video generation on the service.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "trellion/sdk/call.h"

namespace trellion::sdk {

struct ServiceVideoRequest {
  std::string model{};
  std::string prompt{};
  std::optional<std::int32_t> duration_seconds{};
  std::optional<std::string> aspect_ratio{};
};
inline auto describe(records::For<ServiceVideoRequest> r) {
  using R = ServiceVideoRequest;
  return r.record("ServiceVideoRequest", r.required("model", &R::model), r.required("prompt", &R::prompt),
                  r.omitted("duration_seconds", &R::duration_seconds), r.omitted("aspect_ratio", &R::aspect_ratio));
}

// Base64 turns 3 bytes into 4 characters, so 3,000,000 bytes of video occupy about 4,000,000
// characters here. All four members are required.
struct GeneratedVideo {
  std::string base64{};
  std::string format{};
  std::int64_t size_bytes = 0;
  std::int32_t index = 0;
};
inline auto describe(records::For<GeneratedVideo> r) {
  return r.record("GeneratedVideo", r.required("base64", &GeneratedVideo::base64),
                  r.required("format", &GeneratedVideo::format), r.required("size_bytes", &GeneratedVideo::size_bytes),
                  r.required("index", &GeneratedVideo::index));
}

// The cost and the request id are defaulted, not required, because generate_video folds them in
// from the response metadata.
struct VideoResponse {
  std::vector<GeneratedVideo> videos{};
  std::string model{};
  std::int64_t cost_ticks = 0;
  std::string request_id{};
};
inline auto describe(records::For<VideoResponse> r) {
  return r.record("VideoResponse", r.required("videos", &VideoResponse::videos),
                  r.required("model", &VideoResponse::model), r.defaulted("cost_ticks", &VideoResponse::cost_ticks),
                  r.defaulted("request_id", &VideoResponse::request_id));
}

// POST /tai/v1/video/generate, retrying; request id and cost folded in.
std::expected<VideoResponse, Error> generate_video(const TrellionClient& client, const ServiceVideoRequest& request);

}  // namespace trellion::sdk
