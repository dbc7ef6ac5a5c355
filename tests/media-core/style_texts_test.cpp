// The style texts cover every listed preset and wrap a prompt the documented way.
#include <gtest/gtest.h>

#include "media_core/style_texts.h"
#include "media_core/template_tables.h"

namespace media_core {
namespace {

TEST(StyleTexts, OneTextPerListedPresetInListOrder) {
  const struct {
    std::span<const StyleTemplate> listed;
    std::span<const StyleText> texts;
    std::size_t count;
    bool style_ends_with_stop;
  } lists[] = {{image_templates(), image_style_texts(), 66, false}, {video_templates(), video_style_texts(), 31, true}};
  for (const auto& list : lists) {
    ASSERT_EQ(list.texts.size(), list.count);
    ASSERT_EQ(list.listed.size(), list.count);
    for (std::size_t i = 0; i < list.count; ++i) {
      const auto& text = list.texts[i];
      EXPECT_EQ(text.id, list.listed[i].name);
      EXPECT_TRUE(text.heading.ends_with(':')) << text.id;
      for (char c : text.heading) EXPECT_FALSE(c >= 'a' && c <= 'z') << text.id;
      EXPECT_EQ(text.style.ends_with('.'), list.style_ends_with_stop) << text.id;
    }
  }
}

TEST(StyleTexts, LookupAndApply) {
  const auto* photo = find_image_style("photo");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(apply_style_template(*photo, "red fox"),
            "HYPER-REALISTIC PHOTOGRAPH: red fox. Ultra-detailed, photographic quality, 8K resolution, professional "
            "photography, realistic lighting, sharp focus, high dynamic range, natural textures");
  const auto* reel = find_video_style("vertical-reel");
  ASSERT_NE(reel, nullptr);
  EXPECT_EQ(apply_style_template(*reel, "a cat."),
            "VERTICAL SHORT-FORM VIDEO: a cat.. Portrait 9:16 aspect ratio, punchy dynamic movement, high energy, bold "
            "colors, quick engaging composition, centered subject, clean background, social media optimized, "
            "eye-catching from first frame.");
  EXPECT_EQ(find_image_style("Photo"), nullptr);
  EXPECT_EQ(find_image_style("film-noir"), nullptr);
  EXPECT_NE(find_video_style("film-noir"), nullptr);
  EXPECT_EQ(find_image_style("noir")->heading, "FILM NOIR STYLE:");
}

// The image presets whose texts are fixed word for word.
TEST(StyleTexts, FixedImageRows) {
  const struct {
    const char* id;
    const char* heading;
    const char* style;
  } rows[] = {
      {"anime", "ANIME STYLE DIGITAL ART:", "High-quality anime style, vibrant colors, detailed illustration, manga aesthetic"},
      {"minimalist", "MINIMALIST DESIGN:",
       "Clean composition, simple elegance, negative space, minimal elements, refined aesthetic"},
      {"noir", "FILM NOIR STYLE:",
       "Black and white, high contrast, dramatic shadows, vintage 1940s aesthetic, moody lighting, classic cinematography"},
  };
  for (const auto& row : rows) {
    const auto* found = find_image_style(row.id);
    ASSERT_NE(found, nullptr) << row.id;
    EXPECT_EQ(found->heading, row.heading);
    EXPECT_EQ(found->style, row.style);
  }
}

}  // namespace
}  // namespace media_core
