// The argument list of one render; the caption text never enters the graph.
#include "commands/video_editor/render_graph.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>

#include "base/utf8.h"

namespace kestrune::commands::video_editor {
namespace {

// The order is the preference: find_caption_font stops at the first path that exists.
constexpr std::array<std::string_view, 10> kFonts = {
    "/System/Library/Fonts/Helvetica.ttc",
    "/System/Library/Fonts/SFNS.ttf",
    "/System/Library/Fonts/Supplemental/Arial.ttf",
    "C:\\Windows\\Fonts\\arial.ttf",
    "C:\\Windows\\Fonts\\segoeui.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/google-noto/NotoSans-Regular.ttf",
};

// Puts a backslash before each character of text that occurs in specials. The backslash itself is
// escaped only if specials lists it.
std::string escaped(std::string_view text, std::string_view specials) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (specials.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Builds the filters for one clip. Scaling down to fit and then padding keeps the aspect ratio: a
// 4000x3000 picture in a 1920x1080 frame becomes 1440x1080 with bars of 240 on each side. Size,
// pixel aspect and frame rate end up equal for all clips, which concat and xfade need to join
// them.
std::string clip_chain(const RenderVideoRequest& request, std::size_t index, const CaptionFiles& caption_files,
                       const std::string& font_path) {
  const auto w = request.width;
  const auto h = request.height;
  std::string chain = fmt::format("scale={}:{}:force_original_aspect_ratio=decrease,pad={}:{}:(ow-iw)/2:(oh-ih)/2,"
                                  "setsar=1,fps={}",
                                  w, h, w, h, request.fps);
  const auto file = caption_files.find(index);
  // drawtext is added only when the clip still has its caption and a text file is listed under the
  // same index.
  if (!request.clips[index].caption || file == caption_files.end()) return chain;
  // The caption is read from its file and drawn as written: no text of it is parsed by ffmpeg.
  const std::uint32_t size = request.subtitle_size.value_or(kDefaultSubtitleSize);
  chain += ",drawtext=textfile=" + escape_filter_value(file->second) + ":expansion=none";
  if (!font_path.empty()) chain += ":fontfile=" + escape_filter_value(font_path);
  // The text sits 60 pixels above the bottom edge. The box border is a third of the font size in
  // whole pixels, so size 40 gives 13.
  chain += fmt::format(":fontsize={}:fontcolor=white:x=(w-text_w)/2:y=h-th-60:box=1:boxcolor=black@0.6:boxborderw={}",
                       size, size / 3);
  return chain;
}

void append_h264(std::vector<std::string>& args, std::uint32_t crf) {
  // yuv420p is set because many players cannot show H.264 with other pixel formats, which some
  // sources would otherwise lead to.
  args.insert(args.end(), {"-c:v", "libx264", "-crf", std::to_string(crf), "-pix_fmt", "yuv420p"});
}
void append_aac(std::vector<std::string>& args) { args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k"}); }

}  // namespace

bool is_video_file(std::string_view path) {
  const auto dot = path.rfind('.');
  std::string ext(dot == std::string_view::npos ? path : path.substr(dot + 1));
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of non-ASCII names can be where char is signed.
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == "mp4" || ext == "mov" || ext == "mkv" || ext == "avi" || ext == "m4v" || ext == "webm";
}

std::string find_caption_font() {
  for (const auto font : kFonts) {
    std::error_code error;
    // The error_code overload makes a path that cannot be examined count as absent instead of
    // throwing.
    if (std::filesystem::exists(std::filesystem::path(font), error)) return std::string(font);
  }
  return {};
}

std::string escape_filter_value(std::string_view value) {
  // First for the option parser (':' ends an option), then for the graph parser ('[', ']', ','
  // and ';' end a filter); each level also takes its own backslashes and quotes.
  return escaped(escaped(value, "\\':"), "\\'[],;");
}

std::string seconds_text(double seconds) {
  std::string text = fmt::format("{:.3f}", seconds);
  // A tiny negative value such as -0.0004 rounds to "-0.000"; the sign is dropped so that ffmpeg
  // gets a plain zero.
  return text == "-0.000" ? "0.000" : text;
}

std::expected<std::vector<std::string>, std::string> build_render_graph(const RenderVideoRequest& request,
                                                                        const std::string& output_path,
                                                                        const CaptionFiles& caption_files,
                                                                        const std::string& font_path) {
  if (request.clips.empty()) return std::unexpected(std::string("No clips provided"));
  const auto& clips = request.clips;
  const std::size_t n = clips.size();
  const bool has_video = std::ranges::any_of(clips, [](const ClipSpec& c) { return is_video_file(c.file_path); });
  const bool all_video = std::ranges::all_of(clips, [](const ClipSpec& c) { return is_video_file(c.file_path); });
  // The clips' own sound is used only if every clip is a video and no audio track is given, since
  // concat with a=1 wants an audio stream from each segment and a still has none.
  const bool clip_audio = has_video && !request.audio && all_video;

  // Every input may be read from local files only: no address, and no playlist inside a file
  // that points ffmpeg at one.
  std::vector<std::string> args{"-y"};
  for (const auto& clip : clips) {
    if (!is_video_file(clip.file_path)) {
      // ffmpeg applies input options to the next -i only, so they must precede their own clip and
      // be repeated for each. A still is looped for its duration: 5000 ms gives -loop 1 -t 5.000.
      args.insert(args.end(), {"-loop", "1", "-t", seconds_text(static_cast<double>(clip.duration_ms) / 1000.0)});
    }
    args.insert(args.end(), {"-protocol_whitelist", "file", "-i", clip.file_path});
  }
  if (request.audio) args.insert(args.end(), {"-protocol_whitelist", "file", "-i", request.audio->file_path});
  // Inputs are numbered from 0 and the clips come first, so the audio track is input n: with three
  // clips it is "3:a".
  const std::string audio_map = std::to_string(n) + ":a";

  std::string graph;
  // A single still is skipped here because it takes the simple -vf path below. Each chain ends in
  // ';', which is right only because more graph text follows in every branch that uses it.
  for (std::size_t i = 0; i < n && (has_video || n > 1); ++i) {
    graph += fmt::format("[{}:v]{}[v{}];", i, clip_chain(request, i, caption_files, font_path), i);
  }
  if (has_video && clip_audio) {
    // concat expects its inputs segment by segment, video before audio: two clips give
    // [v0][0:a][v1][1:a].
    for (std::size_t i = 0; i < n; ++i) graph += fmt::format("[v{}][{}:a]", i, i);
    graph += fmt::format("concat=n={}:v=1:a=1[vout][aout]", n);
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[vout]", "-map", "[aout]"});
    append_h264(args, request.crf);
    append_aac(args);
  } else if (has_video) {
    for (std::size_t i = 0; i < n; ++i) graph += fmt::format("[v{}]", i);
    graph += fmt::format("concat=n={}:v=1:a=0[vout]", n);
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[vout]"});
    if (request.audio) args.insert(args.end(), {"-map", audio_map});
    append_h264(args, request.crf);
    // -shortest ends the output with the shorter of picture and sound, so a long track does not
    // run on past the last clip.
    if (request.audio) append_aac(args), args.emplace_back("-shortest");
  } else if (n == 1) {
    args.insert(args.end(), {"-vf", clip_chain(request, 0, caption_files, font_path)});
    append_h264(args, request.crf);
    if (request.audio) append_aac(args), args.emplace_back("-shortest");
  } else {
    // Chains the stills pairwise, each fade taking the previous result and the next clip. The
    // offset counts from the start of the joined stream, so all earlier overlaps are subtracted.
    // Clips of 5, 4 and 3 seconds with 0.5 second fades give offsets 5 - 0.5 = 4.5 and 9 - 1 = 8.
    std::string previous = "v0";
    double shown = 0;
    double faded = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      shown += static_cast<double>(clips[i].duration_ms) / 1000.0;
      faded += static_cast<double>(clips[i].transition_ms) / 1000.0;
      graph += fmt::format("[{}][v{}]xfade=transition=fade:duration={}:offset={}[x{}]", previous, i + 1,
                           seconds_text(static_cast<double>(clips[i].transition_ms) / 1000.0),
                           seconds_text(shown - faded), i);
      // No separator after the last fade, which would leave an empty filter chain at the end of
      // the graph.
      if (i + 2 < n) graph += ';';
      previous = fmt::format("x{}", i);
    }
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[" + previous + "]"});
    if (request.audio) args.insert(args.end(), {"-map", audio_map});
    append_h264(args, request.crf);
    if (request.audio) append_aac(args), args.emplace_back("-shortest");
  }
  if (!base::is_valid_utf8(output_path)) return std::unexpected(std::string("Invalid output path encoding"));
  // The output must come last: ffmpeg applies the options before it to this file.
  args.push_back(output_path);
  return args;
}

}  // namespace kestrune::commands::video_editor
