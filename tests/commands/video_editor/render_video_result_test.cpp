#include "commands/video_editor/render_video_result.h"

#include <gtest/gtest.h>

namespace kestrune::commands::video_editor {
namespace {

TEST(RenderVideoResult, EncodesTheGalleryIdInCamelCase) {
  EXPECT_EQ(records::to_text(RenderVideoResult{"gallery-17"}), R"({"galleryId":"gallery-17"})");
  EXPECT_FALSE(records::from_text<RenderVideoResult>(R"({"gallery_id":"g"})"));
}

}  // namespace
}  // namespace kestrune::commands::video_editor
