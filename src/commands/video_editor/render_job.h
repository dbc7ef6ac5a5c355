#pragma once
// One render: find ffmpeg, burn the captions of stills into copies, run ffmpeg with progress
// events, and record the video in the gallery.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/video_editor/render_request.h"
#include "records/records.h"
#include "shell/app_handle.h"
#include "shell/event.h"

namespace kestrune::commands::video_editor {

inline constexpr std::string_view kRenderProgressEvent = "video-render-progress";

// A running render's progress, a fraction from 0 to 1 (the parsed float widened, as it always
// was written).
struct RenderProgress {
  double pct = 0;
};
inline auto describe(records::For<RenderProgress> r) {
  return r.record("VideoRenderProgress", r.required("pct", &RenderProgress::pct));
}
inline constexpr shell::PageEvent<RenderProgress> kRenderProgress{kRenderProgressEvent};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kRenderProgress)};

// The fraction of `total_seconds` reached by the first "time=" of an ffmpeg status line.
std::optional<float> parse_ffmpeg_progress(std::string_view line, double total_seconds);

// The timeline's length in seconds for progress: durations less the transitions between clips,
// at least 0.01.
double render_total_seconds(const RenderVideoRequest& request);

// The gallery id of the new video, or the error text.
std::expected<std::string, std::string> render_video_job(const RenderVideoRequest& request, shell::AppHandle& app);

}  // namespace kestrune::commands::video_editor
