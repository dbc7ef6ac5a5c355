#pragma once
// One render: find ffmpeg, burn the captions of stills into copies, run ffmpeg with progress
// events, and record the video in the gallery.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/video_editor/render_request.h"
#include "shell/app_handle.h"

namespace kestrune::commands::video_editor {

inline constexpr std::string_view kRenderProgressEvent = "video-render-progress";

// The fraction of `total_seconds` reached by the first "time=" of an ffmpeg status line.
std::optional<float> parse_ffmpeg_progress(std::string_view line, double total_seconds);

// The timeline's length in seconds for progress: durations less the transitions between clips,
// at least 0.01.
double render_total_seconds(const RenderVideoRequest& request);

// The gallery id of the new video, or the error text.
std::expected<std::string, std::string> render_video_job(const RenderVideoRequest& request, shell::AppHandle& app);

}  // namespace kestrune::commands::video_editor
