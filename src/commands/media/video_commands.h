#pragma once
// generate_video (answers the clips) and generate_video_async (answers a job id; the job saves
// each clip to the gallery and ends with one "media-job:update"), on the maker's service or the
// video toolkit with the user's keys.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/media/media_items.h"
#include "records/records.h"
#include "shell/app_handle.h"
#include "state/app_state.h"
#include "tool_video_gen/video_gen.h"

namespace kestrune::commands::media {

struct VideoRequest {
  std::string prompt;
  std::string provider;
  std::optional<std::string> model;
  std::uint8_t duration_seconds = 8;
  std::optional<std::string> aspect_ratio;
  std::optional<std::string> resolution;
  std::optional<std::string> size;
  std::optional<std::uint8_t> sample_count;
  bool generate_audio = false;
  std::optional<std::string> negative_prompt;
  std::optional<std::string> person_generation;
  std::optional<std::string> first_frame_base64;
  std::optional<std::string> last_frame_base64;
  std::optional<std::vector<std::string>> reference_images_base64;
  std::optional<std::string> template_name;
};
inline auto describe(records::For<VideoRequest> r) {
  using R = VideoRequest;
  return r.record("VideoRequest", r.required("prompt", &R::prompt), r.required("provider", &R::provider),
                  r.defaulted("model", &R::model), r.defaulted("durationSeconds", &R::duration_seconds),
                  r.defaulted("aspectRatio", &R::aspect_ratio), r.defaulted("resolution", &R::resolution),
                  r.defaulted("size", &R::size), r.defaulted("sampleCount", &R::sample_count),
                  r.defaulted("generateAudio", &R::generate_audio), r.defaulted("negativePrompt", &R::negative_prompt),
                  r.defaulted("personGeneration", &R::person_generation),
                  r.defaulted("firstFrameBase64", &R::first_frame_base64),
                  r.defaulted("lastFrameBase64", &R::last_frame_base64),
                  r.defaulted("referenceImagesBase64", &R::reference_images_base64),
                  r.defaulted("templateName", &R::template_name));
}
struct VideoRequestArgs {
  VideoRequest request;
};
inline auto describe(records::For<VideoRequestArgs> r) {
  return r.record("VideoRequestArgs", r.required("request", &VideoRequestArgs::request));
}

struct VideoGenerationResult {
  std::string job_id;
  std::string provider;
  std::string model;
  std::vector<MediaClip> videos;
  std::uint64_t processing_time_ms = 0;
};
inline auto describe(records::For<VideoGenerationResult> r) {
  using R = VideoGenerationResult;
  return r.record("VideoGenerationResult", r.required("jobId", &R::job_id), r.required("provider", &R::provider),
                  r.required("model", &R::model), r.required("videos", &R::videos),
                  r.required("processingTimeMs", &R::processing_time_ms));
}

// The model id the managed road sends for a provider word (compared case-sensitively).
std::string video_model_for_provider(std::string_view provider);
// A built-in video template by exact id, else a user template by id, else the prompt.
std::string resolve_video_prompt(const shell::AppHandle& app, const VideoRequest& request);

std::expected<VideoGenerationResult, std::string> generate_video(state::AppState& state, shell::AppHandle& app,
                                                                 const VideoRequest& request);
std::expected<std::string, std::string> generate_video_async(state::AppState& state, shell::AppHandle& app,
                                                             const VideoRequest& request);

}  // namespace kestrune::commands::media
