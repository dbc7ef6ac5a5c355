// The caption compositor measured in its output pixels: fit and bars, the dimmed band, the text's
// place with DejaVu Sans, and the failures.
#include <gtest/gtest.h>
#include <stb_image.h>

#include "commands/video_editor/caption_compositor.h"
#include "process/child_process.h"
#include "support/temp_folder.h"

namespace kestrune::commands::video_editor {
namespace {

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  int at(int x, int y, int c = 0) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c]; }
};

Decoded decode(const std::filesystem::path& file) {
  Decoded out;
  int channels = 0;
  stbi_uc* data = stbi_load(file.c_str(), &out.width, &out.height, &channels, 3);
  EXPECT_NE(data, nullptr) << file;
  if (data) out.rgb.assign(data, data + static_cast<std::size_t>(out.width) * out.height * 3);
  stbi_image_free(data);
  return out;
}

class CaptionCompositor : public ::testing::Test {
 protected:
  // A flat grey picture of the given size, made by ffmpeg.
  std::string grey(const std::string& size) {
    const auto file = folder_.path() / ("grey" + size + ".png");
    process::RunOptions options;
    options.timeout = std::chrono::seconds(60);
    auto ran = process::run("ffmpeg", std::vector<std::string>{"-v", "error", "-f", "lavfi", "-i",
                                                             "color=c=0x808080:size=" + size, "-frames:v", "1",
                                                             file.string()},
                            options);
    EXPECT_TRUE(ran && ran->succeeded());
    return file.string();
  }
  std::string out(const std::string& name) const { return (folder_.path() / name).string(); }
  kestrune::testing::TempFolder folder_;
};

TEST_F(CaptionCompositor, FitsCentresAndDimsTheBand) {
  // A square picture in a wide frame: bars left and right; 8 is raised to 12, so 26 band rows.
  ASSERT_TRUE(composite_caption(grey("108x108"), "", 192, 108, 8, out("wide.jpg")));
  auto wide = decode(out("wide.jpg"));
  ASSERT_EQ(wide.width, 192);
  ASSERT_EQ(wide.height, 108);
  EXPECT_LT(wide.at(30, 40), 8);    // bar (picture starts at 42)
  EXPECT_NEAR(wide.at(96, 40), 128, 4);
  EXPECT_NEAR(wide.at(96, 90), 44, 4);  // 128 × 0.35, band from row 82
  EXPECT_NEAR(wide.at(96, 78), 128, 4);
  EXPECT_LT(wide.at(170, 40), 8);

  // 400 × 300 into 108 × 135: r = 0.27, 108 × 81 placed at row 27.
  ASSERT_TRUE(composite_caption(grey("400x300"), "", 108, 135, 52, out("tall.jpg")));
  auto tall = decode(out("tall.jpg"));
  EXPECT_LT(tall.at(54, 20), 8);
  EXPECT_NEAR(tall.at(54, 35), 128 * 0.35, 4);  // a 114-row band covers nearly the whole frame
  EXPECT_LT(tall.at(54, 120), 8);
}

TEST_F(CaptionCompositor, TextIsCentredOnItsBaselineAndCutAtTheRightEdge) {
  ASSERT_TRUE(composite_caption(grey("400x200"), "HI", 400, 200, 40, out("hi.jpg")));
  auto hi = decode(out("hi.jpg"));
  int left = hi.width, right = -1, top = hi.height, bottom = -1;
  for (int y = 0; y < hi.height; ++y) {
    for (int x = 0; x < hi.width; ++x) {
      if (hi.at(x, y) > 200) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, 0) << "no text drawn";
  EXPECT_NEAR((left + right) / 2.0, 200, 4);  // centred
  EXPECT_NEAR(bottom, 200 - 0.6 * 40, 2);     // capitals sit on the baseline
  EXPECT_GT(top, 200 - 88);                   // inside the 88-row band
  EXPECT_NEAR(hi.at(10, 150), 44, 4);         // band away from the text

  const std::string wide_caption(60, 'W');
  ASSERT_TRUE(composite_caption(grey("200x100"), wide_caption, 200, 100, 20, out("cut.jpg")));
  auto cut = decode(out("cut.jpg"));
  int first = -1;
  for (int x = 0; x < cut.width && first < 0; ++x) {
    for (int y = 50; y < 100; ++y) {
      if (cut.at(x, y) > 200) {
        first = x;
        break;
      }
    }
  }
  EXPECT_GE(first, 19);
  EXPECT_LE(first, 23);
  bool reaches_edge = false;
  for (int y = 50; y < 100; ++y) reaches_edge = reaches_edge || cut.at(199, y) > 150 || cut.at(198, y) > 150;
  EXPECT_TRUE(reaches_edge);
}

TEST_F(CaptionCompositor, Failures) {
  const auto missing = out("missing.png");
  const auto read = composite_caption(missing, "x", 10, 10, 12, out("x.jpg"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Failed to read image " + missing + ": No such file or directory");
  const auto junk = folder_.write("junk.png", "not an image").string();
  const auto decoded = composite_caption(junk, "x", 10, 10, 12, out("x.jpg"));
  ASSERT_FALSE(decoded);
  EXPECT_TRUE(decoded.error().starts_with("Failed to decode image " + junk + ": ")) << decoded.error();
  const auto saved = composite_caption(grey("10x10"), "x", 10, 10, 12, out("no/such/folder/x.jpg"));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Failed to save captioned image: ")) << saved.error();
}

}  // namespace
}  // namespace kestrune::commands::video_editor
