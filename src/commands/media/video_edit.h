#pragma once
// edit_video: an existing clip changed by an instruction through xAI's video interface, always
// with the user's xAI key; answers the finished video's address (the bytes are not fetched).

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "records/records.h"
#include "state/app_state.h"

namespace kestrune::commands::media {

struct VideoEditRequest {
  std::string prompt;
  std::string video_base64;
  std::string video_format;
};
inline auto describe(records::For<VideoEditRequest> r) {
  return r.record("VideoEditRequest", r.required("prompt", &VideoEditRequest::prompt),
                  r.required("videoBase64", &VideoEditRequest::video_base64),
                  r.required("videoFormat", &VideoEditRequest::video_format));
}
struct VideoEditArgs {
  VideoEditRequest request;
};
inline auto describe(records::For<VideoEditArgs> r) {
  return r.record("VideoEditArgs", r.required("request", &VideoEditArgs::request));
}

struct VideoEditResult {
  std::string video_url;
  std::string model;
  std::optional<double> duration;
  std::uint64_t processing_time_ms = 0;
};
inline auto describe(records::For<VideoEditResult> r) {
  return r.record("VideoEditResult", r.required("videoUrl", &VideoEditResult::video_url),
                  r.required("model", &VideoEditResult::model), r.optional("duration", &VideoEditResult::duration),
                  r.required("processingTimeMs", &VideoEditResult::processing_time_ms));
}

// How long edit_video waits before each poll (3 s; tests shorten it).
void set_video_edit_poll_interval(std::chrono::milliseconds interval);

// The seconds a "done" reply's duration counts in the usage row: cut to whole seconds and held
// to 0..4294967295; 8 without a duration.
std::uint32_t edited_video_seconds(std::optional<double> duration);

std::expected<VideoEditResult, std::string> edit_video(const state::AppState& state, const VideoEditRequest& request);

}  // namespace kestrune::commands::media
