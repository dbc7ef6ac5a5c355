// The argument list of a render: the worked examples (captions through files), layout modes,
// cross-fade offsets, escaping and the clip kinds.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/video_editor/render_graph.h"
#include "commands/video_editor/render_job.h"

namespace kestrune::commands::video_editor {
namespace {

using Args = std::vector<std::string>;

const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The filters each clip is expected to pass through: shrink or grow to fit, pad to the exact frame
// with the picture centred, square pixels, one frame rate. Joining filters need inputs of equal
// size, so this comes before any xfade or concat. A 4:3 picture in 1280×720 becomes 960×720 with
// 160 columns of padding on each side.
std::string chain(int w, int h, int fps) {
  return fmt::format("scale={}:{}:force_original_aspect_ratio=decrease,pad={}:{}:(ow-iw)/2:(oh-ih)/2,setsar=1,fps={}", w,
                     h, w, h, fps);
}

// Builds a request with only the picture settings filled in. Audio and subtitle size keep their
// defaults, so a test that needs them sets them afterwards.
RenderVideoRequest frame(std::vector<ClipSpec> clips, int w = 1280, int h = 720, int fps = 30, int crf = 23) {
  RenderVideoRequest r;
  r.clips = std::move(clips);
  r.width = w;
  r.height = h;
  r.fps = fps;
  r.crf = crf;
  return r;
}

TEST(RenderGraph, SlideshowWithACaptionReadFromItsFile) {
  // Each clip lists its path, duration in ms, transition in ms and caption. The first fade starts
  // at 4.000 − 1.000 = 3.000 seconds. The second clip's 500 ms appear nowhere, because no clip
  // follows it to fade into.
  auto request = frame({{"/data/one.png", 4000, 1000, "Hello: it's me"}, {"/data/two.jpg", 3000, 500, std::nullopt}});
  // The map leads from a clip's index to the file that holds its caption. Clip 1 has no caption
  // and no entry, so its chain carries no drawtext.
  auto args = build_render_graph(request, "/out/a.mp4", {{0, "/tmp/krn_captions_x/caption_0.txt"}}, kFont);
  ASSERT_TRUE(args) << args.error();
  const std::string graph =
      "[0:v]" + chain(1280, 720, 30) +
      ",drawtext=textfile=/tmp/krn_captions_x/caption_0.txt:expansion=none:fontfile=" + kFont +
      ":fontsize=52:fontcolor=white:x=(w-text_w)/2:y=h-th-60:box=1:boxcolor=black@0.6:boxborderw=17[v0];"
      "[1:v]" + chain(1280, 720, 30) + "[v1];"
      "[v0][v1]xfade=transition=fade:duration=1.000:offset=3.000[x0]";
  // The whole list is compared because order matters to ffmpeg: input options apply to the next -i
  // only, so the loop, the length and the protocol list are repeated before each input.
  EXPECT_EQ(*args, (Args{"-y", "-loop", "1", "-t", "4.000", "-protocol_whitelist", "file", "-i", "/data/one.png",
                         "-loop", "1", "-t", "3.000", "-protocol_whitelist", "file", "-i", "/data/two.jpg",
                         "-filter_complex", graph, "-map", "[x0]", "-c:v", "libx264", "-crf", "23", "-pix_fmt",
                         "yuv420p", "/out/a.mp4"}));
  // No caption text anywhere in the arguments.
  for (const auto& arg : *args) EXPECT_EQ(arg.find("Hello"), std::string::npos) << arg;
}

TEST(RenderGraph, VideosWithAndWithoutAnAudioTrack) {
  auto request = frame({{"/data/a.mp4", 1000, 300, std::nullopt}, {"/data/b.MOV", 1000, 300, std::nullopt}}, 1920, 1080,
                       25, 20);
  // The track comes after the two clips and so is input 2, mapped as 2:a. The clips' own sound is
  // left out (a=0), and -shortest ends the output with the shorter of picture and track.
  request.audio = AudioSpec{"/data/bed.mp3"};
  const std::string c = chain(1920, 1080, 25);
  auto args = build_render_graph(request, "/out/b.mp4", {}, kFont);
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (Args{"-y", "-protocol_whitelist", "file", "-i", "/data/a.mp4", "-protocol_whitelist", "file", "-i",
                         "/data/b.MOV", "-protocol_whitelist", "file", "-i", "/data/bed.mp3", "-filter_complex",
                         "[0:v]" + c + "[v0];[1:v]" + c + "[v1];[v0][v1]concat=n=2:v=1:a=0[vout]", "-map", "[vout]",
                         "-map", "2:a", "-c:v", "libx264", "-crf", "20", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
                         "128k", "-shortest", "/out/b.mp4"}));
  // Without a track the clips keep their own sound. concat expects its inputs segment by segment,
  // video then audio, hence [v0][0:a][v1][1:a], and -shortest is no longer present.
  request.audio.reset();
  args = build_render_graph(request, "/out/b.mp4", {}, kFont);
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (Args{"-y", "-protocol_whitelist", "file", "-i", "/data/a.mp4", "-protocol_whitelist", "file", "-i",
                         "/data/b.MOV", "-filter_complex",
                         "[0:v]" + c + "[v0];[1:v]" + c + "[v1];[v0][0:a][v1][1:a]concat=n=2:v=1:a=1[vout][aout]",
                         "-map", "[vout]", "-map", "[aout]", "-c:v", "libx264", "-crf", "20", "-pix_fmt", "yuv420p",
                         "-c:a", "aac", "-b:a", "128k", "/out/b.mp4"}));
}

TEST(RenderGraph, MixedTimelinesSingleStillsAndOffsets) {
  const std::string c = chain(640, 360, 24);
  // A still and a video: cut, not faded; the still loops for its duration.
  auto mixed = build_render_graph(frame({{"/s.png", 2500, 900, std::nullopt}, {"/v.webm", 1, 900, std::nullopt}}, 640,
                                        360, 24, 28),
                                  "/o.mp4", {}, "");
  ASSERT_TRUE(mixed);
  // The video's duration of 1 ms is not used, as only the still gets -loop and -t. The still has
  // no sound to join, so the result is silent and has no audio codec options.
  EXPECT_EQ(*mixed, (Args{"-y", "-loop", "1", "-t", "2.500", "-protocol_whitelist", "file", "-i", "/s.png",
                          "-protocol_whitelist", "file", "-i", "/v.webm", "-filter_complex",
                          "[0:v]" + c + "[v0];[1:v]" + c + "[v1];[v0][v1]concat=n=2:v=1:a=0[vout]", "-map", "[vout]",
                          "-c:v", "libx264", "-crf", "28", "-pix_fmt", "yuv420p", "/o.mp4"}));
  // One still with a track: a simple chain, no map.
  auto single = frame({{"/s.png", 1234, 0, std::nullopt}}, 640, 360, 24, 28);
  single.audio = AudioSpec{"/a.wav"};
  auto one = build_render_graph(single, "/o.mp4", {}, "");
  ASSERT_TRUE(one);
  // With one still there is nothing to join, so the plain -vf chain needs no labels and ffmpeg
  // picks the streams to write by itself.
  EXPECT_EQ(*one, (Args{"-y", "-loop", "1", "-t", "1.234", "-protocol_whitelist", "file", "-i", "/s.png",
                        "-protocol_whitelist", "file", "-i", "/a.wav", "-vf", c, "-c:v", "libx264", "-crf", "28",
                        "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-shortest", "/o.mp4"}));
  // Three stills: offsets accumulate, a transition longer than the clips goes negative, 0 stays.
  auto three = build_render_graph(
      frame({{"/1.png", 1000, 1500, std::nullopt}, {"/2.png", 1000, 0, std::nullopt}, {"/3.png", 1000, 7, std::nullopt}},
            640, 360, 24, 28),
      "/o.mp4", {}, "");
  ASSERT_TRUE(three);
  // The list is flat, so an option's value is the element right after its name.
  const auto& graph = (*three)[std::ranges::find(*three, "-filter_complex") - three->begin() + 1];
  // The first fade starts at 1.0 − 1.5 = −0.5, which is kept as it is. The joined part then ends
  // at −0.5 + 1.0 = 0.5, and with a transition of 0 the second fade starts there. The last clip's
  // 7 ms are unused.
  EXPECT_TRUE(graph.ends_with("[v0][v1]xfade=transition=fade:duration=1.500:offset=-0.500[x0];"
                              "[x0][v2]xfade=transition=fade:duration=0.000:offset=0.500[x1]"))
      << graph;
  EXPECT_EQ((*three)[std::ranges::find(*three, "-map") - three->begin() + 1], "[x1]");
}

TEST(RenderGraph, CaptionSizesFontsAndOutputPath) {
  const std::pair<std::optional<std::uint32_t>, std::string> sizes[] = {
      {std::nullopt, ":fontsize=52:"}, {1, ":fontsize=1:"}, {0, ":fontsize=0:"}, {30, ":fontsize=30:"}};
  // These match the sizes above by index: the border is a third of the font size, rounded down, so
  // 52 gives 17, 30 gives 10, and both 1 and 0 give 0.
  const std::string borders[] = {"boxborderw=17", "boxborderw=0", "boxborderw=0", "boxborderw=10"};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    auto request = frame({{"/v.mp4", 1, 0, "x"}});
    request.subtitle_size = sizes[i].first;
    auto args = build_render_graph(request, "/o.mp4", {{0, "/c.txt"}}, "");
    ASSERT_TRUE(args);
    const auto& graph = (*args)[std::ranges::find(*args, "-filter_complex") - args->begin() + 1];
    EXPECT_NE(graph.find(sizes[i].second), std::string::npos) << graph;
    // A single video still goes through concat with n=1, which carries its own sound along, unlike
    // the single still above.
    EXPECT_TRUE(graph.ends_with(borders[i] + "[v0];[v0][0:a]concat=n=1:v=1:a=1[vout][aout]")) << graph;
    EXPECT_EQ(graph.find("fontfile"), std::string::npos);  // no font found: none named
  }
  // A font path and a caption file path that could end the option or the filter are escaped twice.
  auto request = frame({{"/v.mp4", 1, 0, "x"}});
  auto args = build_render_graph(request, "/o.mp4", {{0, "/t/it's:[x];y,z\\.txt"}}, "/f/a:b.ttf");
  ASSERT_TRUE(args);
  // The first pass protects the option value and the second the filter graph. A colon becomes \:
  // and then \\: because the new backslash is escaped in turn. A bracket, semicolon or comma
  // matters only to the graph and gets one backslash, while a single backslash ends up as four.
  EXPECT_NE((*args)[std::ranges::find(*args, "-filter_complex") - args->begin() + 1].find(R"(textfile=/t/it\\\'s\\:\[x\]\;y\,z\\\\.txt:expansion=none:fontfile=/f/a\\:b.ttf:)"),
            std::string::npos)
      << (*args)[std::ranges::find(*args, "-filter_complex") - args->begin() + 1];
  // The byte 0xff cannot occur in UTF-8, so this path is refused with an error and no argument
  // list is built.
  EXPECT_EQ(build_render_graph(request, "/o\xff.mp4", {}, "").error(), "Invalid output path encoding");
}

TEST(RenderGraph, ClipKinds) {
  // Case is ignored and only the text after the last dot counts. A bare "mp4" passes as a whole,
  // while "folder.mp4/frame" leaves "mp4/frame", which is no known ending.
  const std::pair<const char*, bool> cases[] = {
      {"clip.MP4", true}, {"a.mov", true}, {"a.mkv", true},  {"a.avi", true},          {"a.m4v", true},
      {"a.WebM", true},   {"mp4", true},   {"a.png", false}, {"archive.mp4.bak", false}, {"folder.mp4/frame", false},
      {"noext", false},   {"", false},
  };
  for (const auto& [path, video] : cases) EXPECT_EQ(is_video_file(path), video) << path;
}

TEST(RenderProgress, ReadsTheFirstTimeOfALine) {
  struct Case {
    std::string line;
    double total;
    std::optional<float> fraction;
  };
  // The first row is 20.5 / 41 = 0.5. A time past the total is capped at 1, as with 60 of 41
  // seconds, and of two times in one text the first wins: 10 / 40 = 0.25. A malformed time or a
  // total of 0 gives no value.
  const Case cases[] = {
      {"frame=  300 fps= 30 q=28.0 size=  512kB time=00:00:20.50 bitrate= 204.6kbits/s speed=2x", 41, 0.5F},
      {"frame= 1 time=N/A bitrate=N/A", 41, std::nullopt},
      {"no time here", 41, std::nullopt},
      {"time=00:20.50 bitrate=1", 41, std::nullopt},
      {"time=00:01:00.00", 41, 1.0F},
      {"time=00:00:10.00 x\rframe=2 time=00:00:30.00", 40, 0.25F},
      {"time=00:00:10.00", 0, std::nullopt},
      {"time=00:0x:10.00", 40, std::nullopt},
      {"time=", 40, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_ffmpeg_progress(c.line, c.total);
    // Checked first so that, past this point, a parsed value means an expected one exists to
    // compare with.
    ASSERT_EQ(got.has_value(), c.fraction.has_value()) << c.line;
    if (got) {
      EXPECT_FLOAT_EQ(*got, *c.fraction) << c.line;
    }
  }
  auto request = frame({});
  for (int i = 0; i < 10; ++i) request.clips.push_back({"/s.png", 5000, 1000, std::nullopt});
  // Ten clips overlap nine times: 10 × 5 − 9 × 1 = 41 seconds. The last clip's transition does not
  // count.
  EXPECT_DOUBLE_EQ(render_total_seconds(request), 41.0);
  request.clips = {{"/s.png", 100, 5000, std::nullopt}, {"/s.png", 100, 5000, std::nullopt}};
  // Here the sum is 0.2 − 5, below zero. The total stops at 0.01, so progress still has a positive
  // number to divide by.
  EXPECT_DOUBLE_EQ(render_total_seconds(request), 0.01);
}

// The progress a parsed float gives, against the bytes it had when the float went through the JSON
// library (widened to a double there too).
TEST(RenderProgressEvent, KeepsTheBytesItHad) {
  // Values such as 0.1f have no exact binary form, and widening shows it: the double prints as
  // 0.10000000149011612. Both sides must write those same digits, not a shortened 0.1.
  for (float fraction : {0.0f, 1.0f, 0.5f, 0.1f, 0.333333f, 0.0125f}) {
    const std::string before = nlohmann::json{{"pct", fraction}}.dump();
    EXPECT_EQ(shell::payload_text(RenderProgress{static_cast<double>(fraction)}), before) << fraction;
  }
}

}  // namespace
}  // namespace kestrune::commands::video_editor
