// Only gallery ids reach the render: the model names items, never paths or programs.
#include "commands/video_editor/assemble_video_tool.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "base/logger.h"
#include "base/utf8.h"
#include "commands/video_editor/ffmpeg_lookup.h"
#include "commands/video_editor/gallery_access.h"
#include "commands/video_editor/render_job.h"
#include "process/child_process.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace ve = video_editor;
using nlohmann::json;

// Bounds the ffprobe run, so a stuck probe cannot hold up the whole assembly.
constexpr std::chrono::seconds kProbeTimeout{30};

// A missing key, a negative number, a fraction such as 2.5 and a string such as "30" all give
// nothing, so callers treat a wrong value like an absent one and fall back with value_or.
std::optional<std::uint64_t> unsigned_of(const json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  // Parsed JSON keeps non-negative integers unsigned; values built in code may be signed.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  const auto value = found->get<std::int64_t>();
  if (value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

// A value of another type counts as absent, but an empty string is returned as it is; callers that
// need an id test for empty themselves.
std::optional<std::string> text_of(const json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Nearest whole number, halves away from zero, into 0 … the largest unsigned value.
std::uint64_t whole_ms(double value) {
  const double rounded = std::round(value);
  // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
  if (!(rounded > 0)) return 0;
  // The largest unsigned value becomes 2^64 as a double, so >= stops everything the cast below
  // could not represent; such a cast would be undefined.
  if (rounded >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(rounded);
}

// Clip times stretched so the video lasts as long as the audio; never shortened.
void stretch_to_audio(std::vector<ve::ClipSpec>& clips, double audio_seconds) {
  const std::uint64_t audio_ms = whole_ms(audio_seconds * 1000.0);
  std::uint64_t total = 0;
  std::uint64_t overlap = 0;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    total += clips[i].duration_ms;
    // A transition overlaps a clip with the next one, so the last clip's is not counted. Three
    // clips of 3000 ms with 500 ms transitions give total 9000, overlap 1000 and a video of 8000
    // ms.
    if (i + 1 < clips.size()) overlap += clips[i].transition_ms;
  }
  // The subtraction is unsigned and would wrap to a huge length if the overlaps exceeded the
  // total.
  const std::uint64_t video_ms = overlap >= total ? 0 : total - overlap;
  // The zero test also guards the division below.
  if (video_ms == 0 || video_ms >= audio_ms) return;
  const double factor = static_cast<double>(audio_ms) / static_cast<double>(video_ms);
  base::logger_for("kestrune_lib::commands::agent::tools::media")
      ->info("[media] audio={}ms > video={}ms → scaling clip durations ×{:.2f}", audio_ms, video_ms, factor);
  // Only durations grow; transitions keep their length. With the 8000 ms video above and 10000 ms
  // of audio the factor is 1.25, each clip becomes 3750 ms, and the result is 11250 - 1000 = 10250
  // ms, slightly past the audio.
  for (auto& clip : clips) clip.duration_ms = whole_ms(static_cast<double>(clip.duration_ms) * factor);
}

}  // namespace

std::optional<double> probe_audio_seconds(const std::string& audio_path) {
  const auto ffprobe = ve::locate_media_tool(ve::kFfprobeCandidates);
  if (!ffprobe) return std::nullopt;
  process::RunOptions options;
  options.timeout = kProbeTimeout;
  options.output_cap = 4096;
  // These options make ffprobe print the bare duration, with no key or section name around it, so
  // the whole output can be parsed as one number.
  const std::vector<std::string> args{"-i", audio_path, "-show_entries", "format=duration", "-v", "quiet", "-of",
                                      "csv=p=0"};
  auto ran = process::run(*ffprobe, args, options);
  if (!ran) return std::nullopt;
  const std::string text(base::trim_whitespace(base::to_utf8_lossy(ran->out.bytes)));
  try {
    std::size_t used = 0;
    // Empty or non-numeric output makes stod throw, which the catch turns into nothing.
    const double seconds = std::stod(text, &used);
    // stod stops at the first character it cannot use; this refuses text with anything left over.
    if (used != text.size()) return std::nullopt;
    return seconds;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string assemble_video(const json& arguments, shell::AppHandle& app, AudioSeconds audio_seconds) {
  // A named local, because args below may refer to it for the rest of the function. Arguments that
  // are not an object then fail the clips test like an empty object.
  const json empty = json::object();
  const json& args = arguments.is_object() ? arguments : empty;
  const auto clips_arg = args.find("clips");
  if (clips_arg == args.end() || !clips_arg->is_array() || clips_arg->empty()) {
    return "Error: clips array is required and must not be empty";
  }
  ve::RenderVideoRequest request;
  // An aspect outside the three tested below, misspelt or not, keeps 1920×1080.
  const std::string aspect = text_of(args, "aspect_ratio").value_or("16:9");
  request.width = 1920;
  request.height = 1080;
  if (aspect == "9:16") request.width = 1080, request.height = 1920;
  if (aspect == "1:1") request.width = 1080, request.height = 1080;
  if (aspect == "4:5") request.width = 1080, request.height = 1350;
  // Clamped in 64 bits before narrowing: 4294967297 becomes 60, where narrowing first would give
  // 1. A given 0 becomes 1.
  request.fps = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(unsigned_of(args, "fps").value_or(30), 1, 60));
  const std::string quality = text_of(args, "quality").value_or("good");
  // A lower CRF means a better picture and a larger file. An unknown word gets 23, yet the reply
  // still repeats the word as given.
  request.crf = quality == "fast" ? 28 : quality == "best" ? 18 : 23;

  const ve::GalleryAccess gallery = ve::gallery_access();
  for (const auto& clip : *clips_arg) {
    const auto id = clip.is_object() ? text_of(clip, "gallery_id") : std::nullopt;
    // The first clip that cannot be resolved ends the call, before anything is rendered.
    if (!id || id->empty()) return "Error: each clip must have a gallery_id";
    auto path = gallery.item_path(app, *id);
    if (!path) return "Error resolving gallery item " + *id + ": " + path.error();
    request.clips.push_back(ve::ClipSpec{std::move(*path), unsigned_of(clip, "duration_ms").value_or(3000),
                                         unsigned_of(clip, "transition_ms").value_or(500), text_of(clip, "caption")});
  }
  // An empty id means no audio, the same as a missing one.
  if (const auto audio_id = text_of(args, "audio_gallery_id"); audio_id && !audio_id->empty()) {
    auto path = gallery.item_path(app, *audio_id);
    if (!path) return "Error resolving audio gallery item " + *audio_id + ": " + path.error();
    // Has to come before the path is moved into the AudioSpec below. When the length cannot be
    // had, the clips keep their times and the audio is still used.
    if (const auto seconds = audio_seconds(*path)) stretch_to_audio(request.clips, *seconds);
    request.audio = ve::AudioSpec{std::move(*path)};
  }
  request.prompt = text_of(args, "prompt");
  auto rendered = ve::render_video_job(request, app);
  if (!rendered) return "Error assembling video: " + rendered.error();
  return fmt::format("Video assembled and saved to gallery. gallery_id={} ({}×{} {}fps quality={})", *rendered,
                     request.width, request.height, request.fps, quality);
}

std::string assemble_video_handler(std::string_view, const json& arguments, const tools::ToolCallContext& context) {
  // The context holds a pointer that may be null, while assemble_video takes a reference.
  if (!context.app) return "Error assembling video: no application";
  return assemble_video(arguments, *context.app);
}

}  // namespace kestrune::commands::agent::executor_tools
