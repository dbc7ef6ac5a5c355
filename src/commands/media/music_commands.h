#pragma once
// generate_music: music clips from a prompt, on the maker's service in managed mode, else with
// Lyria 2 or Lyria RealTime and the user's own credentials. Answers the clips; saves nothing.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/media/media_items.h"
#include "records/records.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::media {

struct MusicRequest {
  std::string prompt;
  std::string provider;
  std::optional<std::string> negative_prompt;
  std::optional<std::int32_t> seed;
  std::optional<std::uint8_t> sample_count;
  std::optional<std::uint64_t> duration_seconds;
  std::optional<std::uint16_t> bpm;
  std::optional<float> temperature;
  std::optional<float> guidance;
  std::optional<float> density;
  std::optional<float> brightness;
  std::optional<std::string> scale;
  std::optional<bool> mute_bass;
  std::optional<bool> mute_drums;
  std::optional<bool> only_bass_and_drums;
  std::optional<float> weight;
  std::optional<std::string> gcp_project_id;
};
inline auto describe(records::For<MusicRequest> r) {
  using R = MusicRequest;
  return r.record("MusicRequest", r.required("prompt", &R::prompt), r.required("provider", &R::provider),
                  r.defaulted("negativePrompt", &R::negative_prompt), r.defaulted("seed", &R::seed),
                  r.defaulted("sampleCount", &R::sample_count), r.defaulted("durationSeconds", &R::duration_seconds),
                  r.defaulted("bpm", &R::bpm), r.defaulted("temperature", &R::temperature),
                  r.defaulted("guidance", &R::guidance), r.defaulted("density", &R::density),
                  r.defaulted("brightness", &R::brightness), r.defaulted("scale", &R::scale),
                  r.defaulted("muteBass", &R::mute_bass), r.defaulted("muteDrums", &R::mute_drums),
                  r.defaulted("onlyBassAndDrums", &R::only_bass_and_drums), r.defaulted("weight", &R::weight),
                  r.defaulted("gcpProjectId", &R::gcp_project_id));
}
struct MusicRequestArgs {
  MusicRequest request;
};
inline auto describe(records::For<MusicRequestArgs> r) {
  return r.record("MusicRequestArgs", r.required("request", &MusicRequestArgs::request));
}

struct MusicGenerationResult {
  std::string job_id;
  std::string provider;
  std::string model;
  std::vector<MediaClip> audio_clips;
  std::uint64_t processing_time_ms = 0;
};
inline auto describe(records::For<MusicGenerationResult> r) {
  using R = MusicGenerationResult;
  return r.record("MusicGenerationResult", r.required("jobId", &R::job_id), r.required("provider", &R::provider),
                  r.required("model", &R::model), r.required("audioClips", &R::audio_clips),
                  r.required("processingTimeMs", &R::processing_time_ms));
}

// "lyria-2" for "lyria" and "lyria_realtime", else the word unchanged.
std::string music_service_model(std::string_view provider);

std::expected<MusicGenerationResult, std::string> generate_music(state::AppState& state, shell::AppHandle& app,
                                                                 const MusicRequest& request);

}  // namespace kestrune::commands::media
