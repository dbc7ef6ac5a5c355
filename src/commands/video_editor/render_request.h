#pragma once
// The timeline a render is asked for: clips in play order, an optional audio track, the frame and
// the encoder's quality.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::video_editor {

struct ClipSpec {
  std::string file_path;
  std::uint64_t duration_ms = 0;
  std::uint64_t transition_ms = 0;
  std::optional<std::string> caption;
  bool operator==(const ClipSpec&) const = default;
};
inline auto describe(records::For<ClipSpec> r) {
  return r.record("ClipSpec", r.required("filePath", &ClipSpec::file_path),
                  r.required("durationMs", &ClipSpec::duration_ms),
                  r.required("transitionMs", &ClipSpec::transition_ms), r.optional("caption", &ClipSpec::caption));
}

struct AudioSpec {
  std::string file_path;
  bool operator==(const AudioSpec&) const = default;
};
inline auto describe(records::For<AudioSpec> r) {
  return r.record("AudioSpec", r.required("filePath", &AudioSpec::file_path));
}

struct RenderVideoRequest {
  std::vector<ClipSpec> clips;
  std::optional<AudioSpec> audio;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  std::uint32_t crf = 0;
  std::optional<std::string> ffmpeg_path;
  std::optional<std::string> prompt;
  std::optional<std::uint32_t> subtitle_size;
  bool operator==(const RenderVideoRequest&) const = default;
};
inline auto describe(records::For<RenderVideoRequest> r) {
  using R = RenderVideoRequest;
  return r.record("RenderVideoRequest", r.required("clips", &R::clips), r.optional("audio", &R::audio),
                  r.required("width", &R::width), r.required("height", &R::height), r.required("fps", &R::fps),
                  r.required("crf", &R::crf), r.optional("ffmpegPath", &R::ffmpeg_path),
                  r.optional("prompt", &R::prompt), r.optional("subtitleSize", &R::subtitle_size));
}

inline constexpr std::uint32_t kDefaultSubtitleSize = 52;

}  // namespace kestrune::commands::video_editor
