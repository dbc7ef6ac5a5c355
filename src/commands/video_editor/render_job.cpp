// The render job. Unlike a plain run of ffmpeg it keeps the caption text out of the filter graph,
// gives ffmpeg no terminal input, bounds the run by the timeline's length and leaves nothing
// behind when it fails.
#include "commands/video_editor/render_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/uuid.h"
#include "base/logger.h"
#include "base/real_path.h"
#include "base/utf8.h"
#include "commands/video_editor/caption_compositor.h"
#include "commands/video_editor/ffmpeg_lookup.h"
#include "commands/video_editor/gallery_access.h"
#include "commands/video_editor/render_graph.h"
#include "platform/paths.h"
#include "process/child_process.h"

namespace kestrune::commands::video_editor {
namespace {

namespace fs = std::filesystem;

// How many of the latest stderr lines are kept for the log when a render fails; the returned error
// quotes only the last of them.
constexpr std::size_t kErrorTail = 20;

auto editor_log() { return base::logger_for("kestrune_lib::commands::video_editor"); }

// Room for a slow encoder: ten minutes plus a minute per second of timeline.
std::chrono::milliseconds render_timeout(double total_seconds) {
  // A timeline of 30 seconds gets 10 + 30 = 40 minutes.
  return std::chrono::minutes(10) + std::chrono::milliseconds(static_cast<std::int64_t>(total_seconds * 60'000.0));
}

// Accepts the text only if all of it is one number: "05.20" gives 5.2, while "5x" and an empty
// text give nothing. from_chars ignores the locale, so the decimal sign is always a point.
std::optional<double> read_number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A private folder of its own for one render's caption files, removed with everything in it when
// the render ends, however it ends.
class CaptionFolder {
 public:
  CaptionFolder() {
    std::error_code error;
    const fs::path parent = platform::temp_dir();
    fs::create_directories(parent, error);
    const fs::path path = parent / ("krn_captions_" + base::uuid_v4_text());
    // mkdir fails if the name already exists, so path_ is set only for a folder this object made
    // itself. That matters because the destructor deletes the folder with all its contents. On
    // failure path_ stays empty and prepare_captions drops the captions.
    if (::mkdir(path.c_str(), 0700) == 0) path_ = path;
  }
  ~CaptionFolder() {
    std::error_code ignored;
    if (path_) fs::remove_all(*path_, ignored);
  }
  // A copy would be a second owner, and the first one destroyed would delete the folder under the
  // other.
  CaptionFolder(const CaptionFolder&) = delete;
  CaptionFolder& operator=(const CaptionFolder&) = delete;
  const std::optional<fs::path>& path() const { return path_; }

 private:
  std::optional<fs::path> path_;
};

// The caption as one line in a file only this user can read.
std::optional<std::string> write_caption_file(const fs::path& folder, std::size_t index, std::string_view caption) {
  std::string line;
  for (const char c : caption) {
    // Line breaks are flattened to keep the caption on one line: "a\r\nb" is written as "a b".
    if (c == '\n') line += ' ';
    else if (c != '\r') line += c;
  }
  const fs::path file = folder / ("caption_" + std::to_string(index) + ".txt");
  // O_EXCL makes the call fail if the file is already there, so nothing existing is overwritten or
  // followed through a link.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  bool written = true;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped. An empty
  // caption skips the loop and leaves an empty file.
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) {
      written = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!written) return std::nullopt;
  return file.string();
}

// Meant for the log: quotes inside an argument are not escaped, so the text is not a command line
// to run.
std::string quoted_list(const std::vector<std::string>& args) {
  std::string text = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    text += '"' + args[i] + '"';
  }
  return text + "]";
}

void emit_progress(shell::AppHandle& app, float fraction) {
  shell::emit(app, kRenderProgress, RenderProgress{static_cast<double>(fraction)});
}

// The request's own prompt wins. Without one, several clips are described by their count, as in
// "3-clip slideshow".
std::string gallery_prompt(const RenderVideoRequest& prepared) {
  if (prepared.prompt) return *prepared.prompt;
  if (prepared.clips.size() == 1) return prepared.clips[0].file_path;
  return std::to_string(prepared.clips.size()) + "-clip slideshow";
}

// The real path of a regular file inside the gallery folder; any other path or an address is
// refused, so ffmpeg reads nothing the gallery does not hold.
std::optional<std::string> gallery_file(const std::string& path, const fs::path& gallery_dir) {
  // Demanding a leading '/' turns away relative paths, addresses with a scheme and anything that
  // looks like an option before the file system is touched.
  if (path.empty() || path.front() != '/') return std::nullopt;
  const auto root = base::resolve_with_symlinks(gallery_dir);
  const auto resolved = base::resolve_with_symlinks(fs::path(path));
  // Both sides are compared with their links resolved. A link inside the gallery that leads out of
  // it is refused, and a gallery folder that is itself reached through a link still matches. The
  // caller gets the resolved path, so ffmpeg opens what was checked here rather than the text of
  // the request.
  if (!root || !resolved || !base::path_inside(*resolved, *root) || *resolved == *root) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(*resolved, error)) return std::nullopt;
  return resolved->string();
}

// The request with every clip and the audio track replaced by its real path in the gallery.
std::expected<RenderVideoRequest, std::string> confined_to_gallery(RenderVideoRequest request,
                                                                   const fs::path& gallery_dir) {
  // The request is taken by value, so the caller's copy keeps its paths. The first clip that does
  // not qualify ends the job with its path in the message.
  for (auto& clip : request.clips) {
    auto file = gallery_file(clip.file_path, gallery_dir);
    if (!file) return std::unexpected("Clip is not a file in the media gallery: " + clip.file_path);
    clip.file_path = std::move(*file);
  }
  if (request.audio) {
    auto file = gallery_file(request.audio->file_path, gallery_dir);
    if (!file) return std::unexpected("Audio track is not a file in the media gallery: " + request.audio->file_path);
    request.audio->file_path = std::move(*file);
  }
  return request;
}

// A clip in request still has a caption exactly when its index is a key in caption_files, which is
// what build_render_graph expects. The paths may point into the caption folder, so that folder
// must outlive the ffmpeg run.
struct PreparedClips {
  RenderVideoRequest request;
  CaptionFiles caption_files;
};

// Stills with captions are burnt in; the captions left (videos, failed burns) go to files for
// drawtext. Without a private folder no caption can be drawn safely, so they are dropped.
PreparedClips prepare_captions(const RenderVideoRequest& request, const std::optional<fs::path>& folder) {
  PreparedClips prepared{request, {}};
  // The two counts feed the log line only; the loop below decides for each clip on its own.
  const std::size_t captioned =
      std::ranges::count_if(request.clips, [](const ClipSpec& c) { return c.caption.has_value(); });
  const bool needs_processing = std::ranges::any_of(
      request.clips, [](const ClipSpec& c) { return c.caption && !is_video_file(c.file_path); });
  editor_log()->info("[video_editor] precomposite: {} clips have captions, needs_processing={}", captioned,
                     needs_processing);
  const std::uint32_t font_size = request.subtitle_size.value_or(kDefaultSubtitleSize);
  for (std::size_t i = 0; i < prepared.request.clips.size(); ++i) {
    ClipSpec& clip = prepared.request.clips[i];
    if (!clip.caption) continue;
    if (!folder) {
      editor_log()->warn("[video_editor] No private caption folder — clip {} is rendered without its caption", i);
      clip.caption.reset();
      continue;
    }
    if (!is_video_file(clip.file_path)) {
      const fs::path out = *folder / ("clip_" + std::to_string(i) + ".jpg");
      const std::string out_text = base::is_valid_utf8(out.string()) ? out.string() : std::string();
      auto burnt = composite_caption(clip.file_path, *clip.caption, request.width, request.height, font_size, out_text);
      if (burnt) {
        editor_log()->info("[video_editor] Baked caption onto clip {} (built-in compositor)", i);
        // The burnt picture takes the place of the clip's file. Its name ends in .jpg, so the
        // render graph still treats it as a still and loops it for the clip's duration.
        clip.file_path = out_text;
      } else {
        editor_log()->warn("[video_editor] Built-in caption compositor failed on clip {}: {} — stripping caption to "
                           "avoid drawtext",
                           i, burnt.error());
      }
      // Cleared whether the burn worked or not: after a success drawtext would draw the caption a
      // second time, and after a failure the plain picture is rendered without it.
      clip.caption.reset();
      continue;
    }
    if (auto file = write_caption_file(*folder, i, *clip.caption)) {
      prepared.caption_files.emplace(i, std::move(*file));
    } else {
      editor_log()->warn("[video_editor] Caption file for clip {} could not be written — rendered without caption",
                         i);
      clip.caption.reset();
    }
  }
  const std::size_t left =
      std::ranges::count_if(prepared.request.clips, [](const ClipSpec& c) { return c.caption.has_value(); });
  editor_log()->info("[video_editor] After precomposite: {} clips still need drawtext", left);
  return prepared;
}

}  // namespace

// Turns one line of ffmpeg's stderr into a fraction from 0 to 1. With a total of 10.4 seconds,
// "time=00:00:05.20 bitrate=" is cut at the space, split at the colons and gives 5.2 / 10.4 = 0.5.
// Lines without a time, or with "time=N/A", give nothing.
std::optional<float> parse_ffmpeg_progress(std::string_view line, double total_seconds) {
  if (total_seconds <= 0) return std::nullopt;
  const auto at = line.find("time=");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + 5);
  rest = base::trim_whitespace(rest.substr(0, rest.find_first_of(" \n")));
  std::array<std::string_view, 3> parts;
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const auto colon = rest.find(':', start);
    // Tested before the store, so a fourth part such as in "1:2:3:4" rejects the line instead of
    // writing past the array.
    if (count == parts.size()) return std::nullopt;
    parts[count++] = rest.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (count != 3) return std::nullopt;
  const auto hours = read_number(parts[0]);
  const auto minutes = read_number(parts[1]);
  const auto seconds = read_number(parts[2]);
  if (!hours || !minutes || !seconds) return std::nullopt;
  const double reached = (*hours * 3600 + *minutes * 60 + *seconds) / total_seconds;
  return static_cast<float>(std::clamp(reached, 0.0, 1.0));
}

// Neighbouring clips overlap during a transition, so each transition but the last clip's is
// subtracted. Clips of 5000, 4000 and 3000 ms with 500 ms transitions give 11 seconds. The floor
// of 0.01 keeps the value usable as a divisor for the progress.
double render_total_seconds(const RenderVideoRequest& request) {
  double total = 0;
  for (std::size_t i = 0; i < request.clips.size(); ++i) {
    total += static_cast<double>(request.clips[i].duration_ms);
    if (i + 1 < request.clips.size()) total -= static_cast<double>(request.clips[i].transition_ms);
  }
  return std::max(total / 1000.0, 0.01);
}

// Runs the whole render in a fixed order: find ffmpeg, confine the inputs to the gallery, prepare
// captions, build the arguments, run, then record the result. Paths are confined before captions
// are prepared because the burnt pictures lie in the temporary folder, outside the gallery, and
// would be refused by that check.
std::expected<std::string, std::string> render_video_job(const RenderVideoRequest& request, shell::AppHandle& app) {
  if (request.clips.empty()) return std::unexpected(std::string("No clips provided"));
  std::string ffmpeg;
  if (request.ffmpeg_path) {
    // A path given in the request is used as it is, without the "-version" probe.
    ffmpeg = *request.ffmpeg_path;
  } else if (auto found = locate_media_tool(kFfmpegRenderCandidates)) {
    ffmpeg = std::move(*found);
  } else {
    return std::unexpected(std::string("FFmpeg not found. Install via: brew install ffmpeg"));
  }
  // One copy serves the whole job, so the folder and the later import come from the same set of
  // callbacks even if another set is installed during the render.
  const GalleryAccess gallery = gallery_access();
  auto gallery_dir = gallery.dir(app);
  if (!gallery_dir) return std::unexpected(gallery_dir.error());
  auto confined = confined_to_gallery(request, *gallery_dir);
  if (!confined) return std::unexpected(confined.error());
  const std::string filename = base::uuid_v4_text() + ".mp4";
  // The video is written straight into the "media" folder because import_file expects its file to
  // be there already. The fresh UUID keeps it from colliding with other entries.
  const fs::path output = *gallery_dir / "media" / filename;

  const bool any_caption = std::ranges::any_of(request.clips, [](const ClipSpec& c) { return c.caption.has_value(); });
  // Declared at function level so that the folder lives until the job returns, by which time
  // ffmpeg has read the caption files and burnt pictures. emplace builds it in place, as the type
  // cannot be copied or moved.
  std::optional<CaptionFolder> folder;
  if (any_caption) folder.emplace();
  const PreparedClips prepared = prepare_captions(*confined, folder ? folder->path() : std::nullopt);
  const double total_seconds = render_total_seconds(request);

  const std::string font = find_caption_font();
  if (font.empty()) editor_log()->warn("[video_editor] No system font found — drawtext captions may not render");
  auto args = build_render_graph(prepared.request, output.string(), prepared.caption_files, font);
  if (!args) return std::unexpected(args.error());
  editor_log()->info("FFmpeg render: {} clips → {}", request.clips.size(), output.string());
  editor_log()->info("FFmpeg args: {}", quoted_list(*args));

  std::deque<std::string> tail;
  process::RunOptions options;
  options.timeout = render_timeout(total_seconds);
  options.output_cap = 0;
  // The callback holds references to tail, app and total_seconds, so these must stay alive for as
  // long as the run can call it. Each line is copied into tail, progress lines included, and the
  // oldest is dropped once there are more than 20.
  options.on_stderr_line = [&](std::string_view line) {
    if (auto fraction = parse_ffmpeg_progress(line, total_seconds)) emit_progress(app, *fraction);
    tail.emplace_back(line);
    if (tail.size() > kErrorTail) tail.pop_front();
  };
  const auto started = std::chrono::steady_clock::now();
  auto ran = process::run(ffmpeg, *args, options);
  const auto finished = std::chrono::steady_clock::now();
  std::error_code ignored;
  if (!ran) return std::unexpected("Failed to spawn FFmpeg: " + ran.error());
  if (!ran->succeeded()) {
    fs::remove(output, ignored);  // a partial video is of no use to anyone
    // Only a normal exit has a code worth reporting; any other ending, such as the time-out, is
    // shown as -1.
    const int code = ran->ending == process::Ending::Exited ? ran->exit_code : -1;
    std::string joined;
    for (const auto& line : tail) joined += (joined.empty() ? "" : "\n") + line;
    editor_log()->error("[video_editor] FFmpeg failed (code {}):\n{}", code, joined);
    if (ran->ending == process::Ending::TimedOut) editor_log()->error("[video_editor] FFmpeg stopped: timed out");
    const std::string last = tail.empty() ? std::string("(no output)") : tail.back();
    return std::unexpected(fmt::format("FFmpeg exited with code {} — {}", code, last));
  }
  // The last time ffmpeg reports can fall short of the computed total, so completion is sent
  // explicitly.
  emit_progress(app, 1.0F);
  std::error_code unreadable;
  const auto size = fs::file_size(output, unreadable);
  const auto elapsed = finished > started
                           ? std::chrono::duration_cast<std::chrono::milliseconds>(finished - started).count()
                           : 0;
  // The fields are filled by position, so this list must follow the order of GalleryImport's
  // members. A size that cannot be read is recorded as 0 and does not fail a finished render.
  GalleryImport entry{filename, "video", "mp4", gallery_prompt(prepared.request), "local", "ffmpeg",
                      unreadable ? 0 : static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(elapsed)};
  auto imported = gallery.import_file(entry, app);
  if (!imported) return std::unexpected(imported.error());
  return *imported;
}

}  // namespace kestrune::commands::video_editor
