#pragma once
// Finding ffmpeg and ffprobe: each candidate in order is run with "-version"; the first that exits
// with status 0 is the program, named exactly as listed.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/records.h"

namespace kestrune::commands::video_editor {

extern const std::span<const std::string_view> kFfmpegCheckCandidates;
extern const std::span<const std::string_view> kFfmpegRenderCandidates;
extern const std::span<const std::string_view> kFfprobeCandidates;

struct FfmpegStatus {
  bool available = false;
  std::string path;
  std::string version;
  bool operator==(const FfmpegStatus&) const = default;
};
inline auto describe(records::For<FfmpegStatus> r) {
  return r.record("FfmpegStatus", r.required("available", &FfmpegStatus::available),
                  r.required("path", &FfmpegStatus::path), r.required("version", &FfmpegStatus::version));
}

// The first candidate that runs; nothing when none does.
std::optional<std::string> locate_media_tool(std::span<const std::string_view> candidates);

// The check list probed with its output kept: the first line of standard output as the version.
FfmpegStatus check_ffmpeg_over(std::span<const std::string_view> candidates);
FfmpegStatus check_ffmpeg();

}  // namespace kestrune::commands::video_editor
