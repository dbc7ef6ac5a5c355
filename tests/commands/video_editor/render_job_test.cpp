// render_video and check_ffmpeg through the headless shell: real ffmpeg and ffprobe on tiny
// timelines ffmpeg makes itself, fake ffmpeg scripts for the failures, a stand-in gallery.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/account_shell.h"
#include "commands/video_editor/ffmpeg_lookup.h"
#include "commands/video_editor/gallery_access.h"
#include "process/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::video_editor {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Returns the program's standard output. It uses EXPECT because a function with a return value
// cannot use ASSERT; a program that never started yields an empty text, which probe then fails to
// parse.
std::string run_tool(const std::string& program, const std::vector<std::string>& args) {
  process::RunOptions options;
  options.timeout = std::chrono::seconds(60);
  auto ran = process::run(program, args, options);
  EXPECT_TRUE(ran && ran->succeeded()) << program << ": " << (ran ? ran->err.bytes : ran.error());
  return ran ? ran->out.bytes : "";
}

// ffprobe's view of a file's first video stream and its streams.
json probe(const fs::path& file) {
  return json::parse(run_tool("ffprobe", {"-v", "error", "-show_entries",
                                          "stream=codec_type,codec_name,width,height,r_frame_rate,pix_fmt:format=duration",
                                          "-of", "json", file.string()}));
}

class RenderVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("TMPDIR", scratch_.str());
    fs::create_directories(gallery_.path() / "media");
    // Source files get a folder of their own, so media holds nothing but rendered results. The
    // checks for leftover files depend on that.
    fs::create_directories(clips());
    GalleryAccess access;
    access.dir = [this](shell::AppHandle&) -> std::expected<fs::path, std::string> { return gallery_.path(); };
    access.import_file = [this](const GalleryImport& entry, shell::AppHandle&) -> std::expected<std::string, std::string> {
      // The progress bar is full before the entry is written.
      const auto seen = progress();
      EXPECT_FALSE(seen.empty());
      // Reading the last element of an empty list is undefined, and the EXPECT above does not stop
      // the function.
      if (!seen.empty()) {
        EXPECT_EQ(seen.back(), 1.0);
      }
      // Stored before the id is built, so ids count from 1: the first import of a test answers
      // "entry-1".
      imports_.push_back(entry);
      return "entry-" + std::to_string(imports_.size());
    };
    set_gallery_access(std::move(access));
  }
  // The functions above point into this fixture and must be gone before it is.
  void TearDown() override { set_gallery_access({}); }

  fs::path still(const std::string& name, const std::string& size = "320x240") {
    const auto file = clips() / name;
    run_tool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=1", "-frames:v", "1",
                        file.string()});
    return file;
  }
  // Rebuilt on each call from every event the shell has recorded, in order, so a test with several
  // renders sees the values of all of them.
  std::vector<double> progress() {
    std::vector<double> out;
    for (const auto& e : app_.shell->events()) {
      if (e.name == "video-render-progress") out.push_back(json::parse(e.payload_json)["pct"].get<double>());
    }
    return out;
  }
  shell::Reply render(json request) { return app_.invoke("render_video", {{"request", std::move(request)}}); }
  // For requests that must fail. The error arrives as a JSON string and is unwrapped to plain
  // text; a successful reply is an object, so reading it as a string would throw as well.
  std::string failure(json request) {
    auto reply = render(std::move(request));
    EXPECT_FALSE(reply.ok) << reply.json;
    return json::parse(reply.json).get<std::string>();
  }
  // Looks for two kinds of remains: caption files in the temporary folder, and a file in media
  // that no import accounts for. After a successful import a file in media is expected, so only
  // the caption files count then.
  bool leftovers() const {
    for (const auto& entry : fs::directory_iterator(scratch_.path())) {
      if (entry.path().filename().string().starts_with("krn_captions_")) return true;
    }
    return !fs::is_empty(gallery_.path() / "media") && imports_.empty();
  }

  // Timelines are made of gallery files.
  fs::path clips() const { return gallery_.path() / "clips"; }

  // bin_ holds the fake ffmpeg scripts, and outside_ holds a file that is deliberately not part of
  // the gallery.
  kestrune::testing::TempFolder scratch_, gallery_, bin_, outside_;
  kestrune::testing::ScopedEnv env_;
  testing::AccountShell app_ = testing::make_account_shell();
  std::vector<GalleryImport> imports_;
};

TEST_F(RenderVideo, TwoCaptionedStillsWithAnAudioTrack) {
  const auto audio = clips() / "quiet.wav";
  // The track lasts 5 seconds, twice the picture's 2.5, so the duration check below also shows
  // that the video is not drawn out to the length of the track.
  run_tool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t", "5", audio.string()});
  // The caption holds a colon, an apostrophe and a line break, characters that have a meaning in
  // filter syntax or could split a line. The second still is upright, so it has to be padded into
  // the wide frame.
  json request = {{"clips", {{{"filePath", still("a.png").string()}, {"durationMs", 1500}, {"transitionMs", 500},
                              {"caption", "First: it's\nhere"}},
                             {{"filePath", still("b.png", "240x320").string()}, {"durationMs", 1500}, {"transitionMs", 0}}}},
                  {"audio", {{"filePath", audio.string()}}},
                  {"width", 320}, {"height", 180}, {"fps", 12}, {"crf", 30}};
  auto reply = render(request);
  ASSERT_TRUE(reply.ok) << reply.json;
  // Compared as raw text, which fixes the key's spelling and rules out further fields.
  EXPECT_EQ(reply.json, R"({"galleryId":"entry-1"})");
  ASSERT_EQ(imports_.size(), 1U);
  const auto& entry = imports_[0];
  EXPECT_TRUE(entry.filename.ends_with(".mp4"));
  // Forty characters with ".mp4" included, so the generated name itself has 36.
  EXPECT_EQ(entry.filename.size(), 40U);
  EXPECT_EQ(entry.media_type, "video");
  EXPECT_EQ(entry.format, "mp4");
  EXPECT_EQ(entry.provider, "local");
  EXPECT_EQ(entry.model, "ffmpeg");
  // The request gives no prompt, so one is made from the number of clips. The next test passes its
  // own and gets it back unchanged.
  EXPECT_EQ(entry.prompt, "2-clip slideshow");
  const fs::path video = gallery_.path() / "media" / entry.filename;
  EXPECT_EQ(entry.file_size, fs::file_size(video));
  const json info = probe(video);
  // ffprobe writes the duration as a JSON string, so it has to be converted before it can be
  // compared.
  const auto duration = std::stod(info["format"]["duration"].get<std::string>());
  EXPECT_NEAR(duration, 2.5, 0.2);  // 1.5 + 1.5 - 0.5 of fade; the track is longer
  json streams = info["streams"];
  ASSERT_EQ(streams.size(), 2U);
  // The order of the streams is not part of the rule, so the video is moved to the front of this
  // copy before the checks by index.
  if (streams[0]["codec_type"] != "video") std::swap(streams[0], streams[1]);
  EXPECT_EQ(streams[0]["codec_name"], "h264");
  EXPECT_EQ(streams[0]["width"], 320);
  EXPECT_EQ(streams[0]["height"], 180);
  EXPECT_EQ(streams[0]["r_frame_rate"], "12/1");
  EXPECT_EQ(streams[0]["pix_fmt"], "yuv420p");
  EXPECT_EQ(streams[1]["codec_name"], "aac");
  const auto seen = progress();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 1.0);
  // Every reported fraction stays between 0 and 1, even if ffmpeg reports a time beyond the
  // computed total.
  for (const double p : seen) EXPECT_TRUE(p >= 0 && p <= 1) << p;
  EXPECT_FALSE(leftovers());
}

TEST_F(RenderVideo, CaptionedVideoIsDrawnByFfmpegAsPlainText) {
  const auto clip = clips() / "clip.mp4";
  // The clip gets a tone as well as a picture, because a timeline of videos without a track joins
  // each clip's own sound and needs an audio stream to read.
  run_tool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i",
                      "sine=frequency=440", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                      clip.string()});
  const auto marker = scratch_.path() / "escaped";
  // Built to close drawtext's quote and add a filter that writes a file.
  const std::string hostile = "x':fontsize=9[v0];movie=" + marker.string() + "[y];[v0][y]overlay,'%{pts}\\";
  auto reply = render({{"clips", {{{"filePath", clip.string()}, {"durationMs", 2000}, {"transitionMs", 0},
                                   {"caption", hostile}}}},
                       {"width", 160}, {"height", 120}, {"fps", 10}, {"crf", 35}, {"prompt", "made here"}});
  // The caption names a movie file that does not exist. Read as filters it would make ffmpeg fail
  // to open that file, so a successful render means that it was taken as text.
  ASSERT_TRUE(reply.ok) << reply.json;
  ASSERT_EQ(imports_.size(), 1U);
  EXPECT_EQ(imports_[0].prompt, "made here");
  EXPECT_FALSE(fs::exists(marker));
  const json info = probe(gallery_.path() / "media" / imports_[0].filename);
  EXPECT_EQ(info["streams"].size(), 2U);  // the clip's own sound is kept
  EXPECT_FALSE(leftovers());
}

TEST_F(RenderVideo, FailuresAnswerTheTextsAndLeaveNothingBehind) {
  const std::string png = still("s.png").string();
  // Every request carries a caption, so a caption file has to be written and removed again on each
  // failing path. The ffmpegPath field decides which program the job starts.
  const auto request = [&](const std::string& ffmpeg) {
    return json{{"clips", {{{"filePath", png}, {"durationMs", 1000}, {"transitionMs", 0}, {"caption", "c"}}}},
                {"width", 64}, {"height", 48}, {"fps", 5}, {"crf", 30}, {"ffmpegPath", ffmpeg}};
  };
  // Prints a progress line before the real message. The expected error quotes the last line only,
  // so the progress line must not appear in it.
  const auto fail = bin_.script("fail", "echo 'frame=1 time=00:00:00.50' >&2; echo 'Error opening input' >&2; exit 1");
  const auto silent = bin_.script("silent", "exit 3");
  // A process ended by a signal has no exit code of its own, and the error reports −1 for it. What
  // it printed before it died is still quoted.
  const auto killed = bin_.script("killed", "echo dying >&2; kill -9 $$");
  // The last argument is the output: a fake that leaves a partial file there.
  const auto partial = bin_.script("partial", "for a; do out=$a; done; echo partial > \"$out\"; exit 2");
  const std::pair<fs::path, std::string> cases[] = {
      {fail, "FFmpeg exited with code 1 — Error opening input"},
      {silent, "FFmpeg exited with code 3 — (no output)"},
      {killed, "FFmpeg exited with code -1 — dying"},
      {partial, "FFmpeg exited with code 2 — (no output)"},
  };
  for (const auto& [program, text] : cases) {
    EXPECT_EQ(failure(request(program.string())), text);
    EXPECT_FALSE(leftovers()) << program;
    // Stricter than the check before it: no case here imports anything, so the partial video must
    // be gone from media too.
    EXPECT_TRUE(fs::is_empty(gallery_.path() / "media")) << program;
  }
  const auto missing = (bin_.path() / "no-ffmpeg").string();
  // Only the start is compared, because the rest is the system's own reason for not starting the
  // program.
  EXPECT_TRUE(failure(request(missing)).starts_with("Failed to spawn FFmpeg: ")) << missing;
  EXPECT_FALSE(leftovers());

  // The program is the real one here, so the empty clip list is the one thing left to fail on.
  auto empty = request("ffmpeg");
  empty["clips"] = json::array();
  EXPECT_EQ(failure(empty), "No clips provided");
  EXPECT_TRUE(imports_.empty());
}

// ffmpeg reads only files the gallery holds: no address, no file elsewhere, no link out of it.
TEST_F(RenderVideo, ClipsAndTrackAreFilesOfTheGallery) {
  const std::string png = still("s.png").string();
  const auto secret = outside_.write("secret.png", "not a picture");
  // The link lies inside the gallery but leads out of it. It is refused, so what counts is where a
  // path ends up and not where it is written.
  fs::create_symlink(secret, clips() / "link.png");
  const auto ran = scratch_.path() / "ffmpeg-ran";
  // This fake only leaves a mark when it runs, which lets the test tell a refusal before the
  // launch from a failure after it.
  const auto ffmpeg = bin_.script("ffmpeg", "touch '" + ran.string() + "'");
  // The first clip is a valid gallery file in every request. A refusal therefore shows that later
  // clips and the track are checked too, not just the first path.
  const auto request = [&](const std::string& clip, std::optional<std::string> audio) {
    json r = {{"clips", {{{"filePath", png}, {"durationMs", 1000}, {"transitionMs", 0}},
                         {{"filePath", clip}, {"durationMs", 1000}, {"transitionMs", 0}}}},
              {"width", 64}, {"height", 48}, {"fps", 5}, {"crf", 30}, {"ffmpegPath", ffmpeg.string()}};
    if (audio) r["audio"] = {{"filePath", *audio}};
    return r;
  };
  const std::string clip_refusal = "Clip is not a file in the media gallery: ";
  const std::string audio_refusal = "Audio track is not a file in the media gallery: ";
  // Spelled as clips/../clips/s.png below the gallery, which resolves to the same still as png.
  const std::string inside = (clips() / "..").string() + "/clips/s.png";
  const struct Case {
    std::string clip;
    std::optional<std::string> audio;
    std::string error;
  } cases[] = {
      {"http://127.0.0.1:9/clip.mp4", {}, clip_refusal + "http://127.0.0.1:9/clip.mp4"},
      {"file:" + png, {}, clip_refusal + "file:" + png},
      {"clips/s.png", {}, clip_refusal + "clips/s.png"},
      {secret.string(), {}, clip_refusal + secret.string()},
      {(clips() / "link.png").string(), {}, clip_refusal + (clips() / "link.png").string()},
      {clips().string(), {}, clip_refusal + clips().string()},
      {(clips() / "missing.png").string(), {}, clip_refusal + (clips() / "missing.png").string()},
      {png, "https://example.com/a.mp3", audio_refusal + "https://example.com/a.mp3"},
      {png, secret.string(), audio_refusal + secret.string()},
  };
  // The error repeats the path exactly as the request gave it, not its resolved form. For the link
  // that means the link's own name, not the file behind it.
  for (const auto& c : cases) EXPECT_EQ(failure(request(c.clip, c.audio)), c.error) << c.clip;
  // None of the refused requests started the program, so all paths are checked before anything is
  // launched.
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_TRUE(imports_.empty());
  // A path that only spells the gallery differently is still the gallery's file.
  EXPECT_TRUE(render(request(inside, std::nullopt)).ok);
  // The mark appears now, which also shows that its absence above meant something.
  EXPECT_TRUE(fs::exists(ran));
}

TEST_F(RenderVideo, RequestDecoding) {
  struct Case {
    json request;
    std::string start;
  };
  // A complete clip, so rows that use it can only fail on the fields around it.
  const json clip = {{"filePath", "/a.png"}, {"durationMs", 1}, {"transitionMs", 0}};
  // Of several missing fields the first is named: the second row also lacks fps and crf, but the
  // error speaks of width. A width of 30.0 is refused although it is a whole number, since the
  // field takes integers only. A request may also be an array, but all nine places must be there;
  // six are too few even though the last three may be null.
  const Case cases[] = {
      {{{"width", 1}}, "missing field `clips`"},
      {{{"clips", json::array()}, {"height", 1}}, "missing field `width`"},
      {{{"clips", {{{"filePath", "/a.png"}}}}, {"width", 1}, {"height", 1}, {"fps", 1}, {"crf", 1}},
       "missing field `durationMs`"},
      {{{"clips", {clip}}, {"width", -1}, {"height", 1}, {"fps", 1}, {"crf", 1}}, "invalid value"},
      {{{"clips", {clip}}, {"width", 30.0}, {"height", 1}, {"fps", 1}, {"crf", 1}}, "invalid type"},
      {{{"clips", {clip}}, {"audio", 5}, {"width", 1}, {"height", 1}, {"fps", 1}, {"crf", 1}}, "invalid type"},
      {json::array({json::array(), nullptr, 1, 1, 1, 1}), "invalid length 6"},
  };
  for (const auto& c : cases) {
    const auto text = failure(c.request);
    // The expected text may stand anywhere in the message, so words around it do not matter.
    EXPECT_NE(text.find(c.start), std::string::npos) << text;
  }
  // The array form with every element: reaches the job.
  EXPECT_EQ(failure(json::array({json::array(), nullptr, 1, 1, 1, 1, nullptr, nullptr, nullptr})), "No clips provided");
}

TEST(CheckFfmpeg, FirstCandidateThatRunsAndItsFirstLine) {
  kestrune::testing::TempFolder bin;
  // Prints a proper version line but exits with 1. It must be passed over, so the exit code
  // decides and not the output.
  const auto banner_fails = bin.script("banner_fails", "echo 'ffmpeg version 9' ; exit 1").string();
  // Ends its first line with a carriage return, which must not end up in the reported version.
  const auto crlf = bin.script("crlf", "printf 'ffmpeg version 6.1\\r\\nbuilt with gcc\\n'").string();
  // Succeeds without any output: it still counts as available, with the version "unknown". That
  // differs from blank_first below, whose first line exists but is empty and gives an empty
  // version.
  const auto quiet = bin.script("quiet", "exit 0").string();
  const auto blank_first = bin.script("blank_first", "printf '\\nsecond\\n'").string();
  const auto missing = (bin.path() / "missing").string();
  const std::vector<std::string> lists[] = {{missing, "C:\\ffmpeg\\bin\\ffmpeg.exe", banner_fails, crlf, quiet},
                                            {quiet, crlf},
                                            {blank_first},
                                            {missing, banner_fails}};
  // Matches the lists by index. In the first, three candidates are skipped before crlf answers,
  // and quiet after it is not used. When none runs, the path and the version stay empty.
  const FfmpegStatus expected[] = {{true, crlf, "ffmpeg version 6.1"},
                                   {true, quiet, "unknown"},
                                   {true, blank_first, ""},
                                   {false, "", ""}};
  for (std::size_t i = 0; i < std::size(lists); ++i) {
    // The views point into the strings of lists, which outlives them.
    std::vector<std::string_view> candidates(lists[i].begin(), lists[i].end());
    EXPECT_EQ(check_ffmpeg_over(candidates), expected[i]) << i;
  }
  // Follows the same rule as the check: a missing program and one that exits with an error are
  // skipped. If no candidate is left there is no value, rather than an empty path.
  EXPECT_EQ(locate_media_tool(std::vector<std::string_view>{missing, banner_fails, quiet}), quiet);
  EXPECT_EQ(locate_media_tool(std::vector<std::string_view>{missing}), std::nullopt);
}

// Needs a real ffmpeg on the search path of the machine that runs the tests.
TEST(CheckFfmpeg, TheInstalledFfmpegIsFoundByItsBareName) {
  auto app = testing::make_account_shell();
  auto reply = app.invoke("check_ffmpeg");
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto status = json::parse(reply.json);
  EXPECT_EQ(status["available"], true);
  // The bare name is answered, not a resolved full path.
  EXPECT_EQ(status["path"], "ffmpeg");
  EXPECT_TRUE(status["version"].get<std::string>().starts_with("ffmpeg version ")) << status;
  // Checked on the raw text because parsing would lose the order of the keys.
  EXPECT_TRUE(reply.json.starts_with(R"({"available":true,"path":"ffmpeg","version":)"));
  // These fix the length and some positions of the candidate lists, so adding or moving an entry
  // means changing the numbers here as well.
  EXPECT_EQ(kFfmpegCheckCandidates.size(), 7U);
  EXPECT_EQ(kFfmpegRenderCandidates[4], "/usr/local/ffmpeg/bin/ffmpeg");
  EXPECT_EQ(kFfprobeCandidates[0], "ffprobe");
}

}  // namespace
}  // namespace kestrune::commands::video_editor
