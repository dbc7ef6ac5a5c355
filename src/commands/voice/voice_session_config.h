#pragma once
// The settings of a realtime voice session as the page sends them; every field has a default.

#include <cstdint>
#include <optional>
#include <string>

#include "records/records.h"

namespace kestrune::commands::voice {

struct VoiceSessionConfig {
  std::string voice = "Sal";
  std::string instructions = "You are a helpful, friendly voice assistant. Be concise in your responses.";
  std::uint32_t sample_rate = 24000;  // audio samples per second
  std::optional<std::string> session_id;
  std::optional<std::string> sandbox_path;
  bool tools_enabled = true;
  std::optional<std::string> image_model;
  std::optional<std::string> video_model;
};

inline auto describe(records::For<VoiceSessionConfig> r) {
  using V = VoiceSessionConfig;
  return r.record("VoiceSessionConfig", r.defaulted("voice", &V::voice), r.defaulted("instructions", &V::instructions),
                  r.defaulted("sampleRate", &V::sample_rate), r.defaulted("sessionId", &V::session_id),
                  r.defaulted("sandboxPath", &V::sandbox_path), r.defaulted("toolsEnabled", &V::tools_enabled),
                  r.defaulted("imageModel", &V::image_model), r.defaulted("videoModel", &V::video_model));
}

}  // namespace kestrune::commands::voice
