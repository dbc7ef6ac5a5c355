// The "-version" probes. Each has a short time-out: a program that hangs there is not usable.
#include "commands/video_editor/ffmpeg_lookup.h"

#include <array>
#include <vector>

#include "base/utf8.h"
#include "process/child_process.h"

namespace kestrune::commands::video_editor {
namespace {

constexpr std::array<std::string_view, 7> kCheck = {
    "ffmpeg", "/usr/local/bin/ffmpeg", "/opt/homebrew/bin/ffmpeg", "/usr/bin/ffmpeg", "ffmpeg.exe",
    "C:\\ffmpeg\\bin\\ffmpeg.exe", "C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe"};
constexpr std::array<std::string_view, 8> kRender = {
    "ffmpeg", "/usr/local/bin/ffmpeg", "/opt/homebrew/bin/ffmpeg", "/usr/bin/ffmpeg", "/usr/local/ffmpeg/bin/ffmpeg",
    "ffmpeg.exe", "C:\\ffmpeg\\bin\\ffmpeg.exe", "C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe"};
constexpr std::array<std::string_view, 8> kProbe = {
    "ffprobe", "/usr/local/bin/ffprobe", "/opt/homebrew/bin/ffprobe", "/usr/bin/ffprobe",
    "/usr/local/ffmpeg/bin/ffprobe",
    "ffprobe.exe", "C:\\ffmpeg\\bin\\ffprobe.exe", "C:\\Program Files\\ffmpeg\\bin\\ffprobe.exe"};

constexpr std::chrono::seconds kVersionTimeout{15};

// Hands back the result only when run() gave one and succeeded() holds. Every kind of failure
// becomes nullopt, so the callers cannot tell a missing program from one that started and failed;
// they just try the next candidate.
std::optional<process::RunResult> run_version(std::string_view candidate, std::size_t cap) {
  process::RunOptions options;
  options.timeout = kVersionTimeout;
  options.output_cap = cap;
  const std::vector<std::string> args{"-version"};
  auto result = process::run(candidate, args, options);
  if (!result || !result->succeeded()) return std::nullopt;
  return std::move(*result);
}

}  // namespace

// These spans only point into the arrays above. The arrays have static storage, so the views stay
// valid for as long as the program runs.
const std::span<const std::string_view> kFfmpegCheckCandidates = kCheck;
const std::span<const std::string_view> kFfmpegRenderCandidates = kRender;
const std::span<const std::string_view> kFfprobeCandidates = kProbe;

std::optional<std::string> locate_media_tool(std::span<const std::string_view> candidates) {
  for (const auto candidate : candidates) {
    // Only success counts here, so a cap of 0 is passed and the output is never looked at.
    if (run_version(candidate, 0)) return std::string(candidate);
  }
  return std::nullopt;
}

FfmpegStatus check_ffmpeg_over(std::span<const std::string_view> candidates) {
  for (const auto candidate : candidates) {
    auto ran = run_version(candidate, 64 * 1024);
    if (!ran) continue;
    const std::string out = base::to_utf8_lossy(ran->out.bytes);
    // Without a newline find gives npos and substr keeps the whole text. For "abc\r\nxyz" this
    // line gives "abc\r", and the next one drops the carriage return to leave "abc".
    std::string version = out.substr(0, out.find('\n'));
    if (!version.empty() && version.back() == '\r') version.pop_back();
    // A program that succeeds but prints nothing on standard output still counts as available,
    // with "unknown" as its version.
    if (out.empty()) version = "unknown";
    return FfmpegStatus{true, std::string(candidate), std::move(version)};
  }
  return FfmpegStatus{false, "", ""};
}

FfmpegStatus check_ffmpeg() { return check_ffmpeg_over(kFfmpegCheckCandidates); }

}  // namespace kestrune::commands::video_editor
