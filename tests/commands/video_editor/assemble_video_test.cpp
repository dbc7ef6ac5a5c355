// The agents' assemble_video tool: its argument rules and answers, gallery ids resolved through a
// stand-in gallery, clips stretched to the audio, and a real render at the end.
#include <gtest/gtest.h>

#include "commands/account_shell.h"
#include "commands/video_editor/assemble_video_tool.h"
#include "commands/video_editor/gallery_access.h"
#include "process/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace ve = video_editor;

// Runs ffmpeg for at most 60 seconds and reports its error output, or the launch error if it never
// ran. A failed ASSERT returns only from this helper, so SetUp goes on to its next step with the
// failure already recorded.
void make(const std::vector<std::string>& args) {
  process::RunOptions options;
  options.timeout = std::chrono::seconds(60);
  auto ran = process::run("ffmpeg", args, options);
  ASSERT_TRUE(ran && ran->succeeded()) << (ran ? ran->err.bytes : ran.error());
}

class AssembleVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("TMPDIR", scratch_.str());
    fs::create_directories(gallery_.path() / "media");
    make({"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=1", "-frames:v", "1",
          (gallery_.path() / "still.png").string()});
    // The silent track lasts 12 seconds on purpose: it has to outlast the 8 seconds of clips in
    // the stretching test, or there would be nothing to stretch.
    make({"-v", "error", "-f", "lavfi", "-i", "anullsrc=r=22050:cl=mono", "-t", "12",
          (gallery_.path() / "tune.wav").string()});
    ve::GalleryAccess access;
    access.dir = [this](shell::AppHandle&) -> std::expected<fs::path, std::string> { return gallery_.path(); };
    access.item_path = [this](shell::AppHandle&, const std::string& id) -> std::expected<std::string, std::string> {
      // Two ids lead to the same picture, so a timeline can name different items without a second
      // file. Any other id fails, and the tool's answer carries this error text after its own
      // prefix.
      if (id == "img" || id == "img2") return (gallery_.path() / "still.png").string();
      if (id == "song") return (gallery_.path() / "tune.wav").string();
      return std::unexpected("Gallery item not found: " + id);
    };
    // Nothing is stored: the entry is kept for the test to inspect, and the fixed id is the one
    // the expected answers contain.
    access.import_file = [this](const ve::GalleryImport& entry, shell::AppHandle&) -> std::expected<std::string, std::string> {
      imported_.push_back(entry);
      return std::string("vid-9");
    };
    ve::set_gallery_access(std::move(access));
  }
  // The installed functions hold a pointer to this fixture, so they have to be replaced before it
  // is destroyed.
  void TearDown() override { ve::set_gallery_access({}); }

  // By default no track length can be read, which spares the tests without audio a probe. The
  // stretching test passes the real reader instead.
  std::string run(const json& arguments, AudioSeconds seconds = [](const std::string&) -> std::optional<double> {
    return std::nullopt;
  }) {
    return assemble_video(arguments, *app_.shell->app_ptr(), seconds);
  }

  // The folders are declared first and therefore destroyed last, after the shell that may still
  // use them.
  kestrune::testing::TempFolder scratch_, gallery_;
  kestrune::testing::ScopedEnv env_;
  testing::AccountShell app_ = testing::make_account_shell();
  std::vector<ve::GalleryImport> imported_;
};

TEST_F(AssembleVideo, ArgumentErrorsRenderNothing) {
  // In the third row the braces make clips a single object, not an array, so it gets the same
  // answer as a missing list. In the fourth, one good clip does not help: the second has no
  // gallery_id and the whole call is refused.
  const std::pair<json, std::string> cases[] = {
      {json::object(), "Error: clips array is required and must not be empty"},
      {{{"clips", json::array()}}, "Error: clips array is required and must not be empty"},
      {{{"clips", {{"gallery_id", "img"}}}}, "Error: clips array is required and must not be empty"},
      {{{"clips", {{{"gallery_id", "img"}}, {{"duration_ms", 5}}}}}, "Error: each clip must have a gallery_id"},
      {{{"clips", {{{"gallery_id", ""}}}}}, "Error: each clip must have a gallery_id"},
      {{{"clips", {"img"}}}, "Error: each clip must have a gallery_id"},
      {{{"clips", {{{"gallery_id", "nope"}}}}}, "Error resolving gallery item nope: Gallery item not found: nope"},
      {{{"clips", {{{"gallery_id", "img"}}}}, {"audio_gallery_id", "gone"}},
       "Error resolving audio gallery item gone: Gallery item not found: gone"},
  };
  for (const auto& [arguments, answer] : cases) EXPECT_EQ(run(arguments), answer) << arguments;
  EXPECT_TRUE(imported_.empty());
}

TEST_F(AssembleVideo, StretchesClipsToTheAudioAndRenders) {
  // The first clip gives no duration and the last a fractional one; the sum further down counts
  // both as 3000 ms. A rate of 0 comes back as 1 fps, and the quality word is repeated in the
  // answer as it was written.
  const json arguments = {{"clips", {{{"gallery_id", "img"}, {"caption", "one"}},
                                     {{"gallery_id", "img2"}, {"duration_ms", 3000}, {"transition_ms", 500}},
                                     {{"gallery_id", "img"}, {"duration_ms", 3000.5}}}},
                          {"audio_gallery_id", "song"},
                          {"aspect_ratio", "1:1"},
                          {"fps", 0},
                          {"quality", "FAST"},
                          {"prompt", "three stills"}};
  const auto answer = run(arguments, &probe_audio_seconds);
  EXPECT_EQ(answer, "Video assembled and saved to gallery. gallery_id=vid-9 (1080×1080 1fps quality=FAST)");
  ASSERT_EQ(imported_.size(), 1U);
  EXPECT_EQ(imported_[0].prompt, "three stills");
  // 3 × 3000 − 2 × 500 = 8000 ms of video under 12 s of audio: every clip × 1.5, the video lasts
  // as long as the track.
  process::RunOptions options;
  options.timeout = std::chrono::seconds(60);
  auto probed = process::run("ffprobe", std::vector<std::string>{"-v", "error", "-show_entries", "format=duration",
                                                                 "-of", "csv=p=0",
                                                                 (gallery_.path() / "media" / imported_[0].filename).string()},
                             options);
  ASSERT_TRUE(probed && probed->succeeded());
  // Unstretched it would end at 8 s; at one frame a second the end falls on a whole frame.
  const double seconds = std::stod(probed->out.bytes);
  // The target is 8 × 1.5 = 12 seconds. The limits leave room for whole-frame rounding at one
  // frame a second, yet stay well clear of the unstretched 8.
  EXPECT_GE(seconds, 11.5);
  EXPECT_LE(seconds, 13.5);
}

TEST_F(AssembleVideo, FrameRateQualityAndAspectRules) {
  struct Case {
    json extra;
    std::string tail;
  };
  // A rate of 120 is cut to 60 and 29.97 becomes 30. A negative rate, the ratio 21:9 and a numeric
  // quality all give the same result as leaving the option out. Zero differs from a negative rate:
  // the test above gets 1 fps for it.
  const Case cases[] = {
      {json::object(), "(1920×1080 30fps quality=good)"},
      {{{"fps", 120}, {"aspect_ratio", "9:16"}, {"quality", "best"}}, "(1080×1920 60fps quality=best)"},
      {{{"fps", 29.97}, {"aspect_ratio", "4:5"}}, "(1080×1350 30fps quality=good)"},
      {{{"fps", -3}, {"aspect_ratio", "21:9"}, {"quality", 5}}, "(1920×1080 30fps quality=good)"},
  };
  for (const auto& c : cases) {
    // A fifth of a second per render keeps the real encodes short.
    json arguments = {{"clips", {{{"gallery_id", "img"}, {"duration_ms", 200}}}}};
    // The extra keys are laid over the base request; no case names clips, so the short clip stays.
    arguments.update(c.extra);
    const auto answer = run(arguments);
    EXPECT_TRUE(answer.starts_with("Video assembled and saved to gallery. gallery_id=vid-9 ")) << answer;
    EXPECT_TRUE(answer.ends_with(c.tail)) << answer;
  }
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools
