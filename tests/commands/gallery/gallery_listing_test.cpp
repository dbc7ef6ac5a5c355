// The gallery listing tool, directly and through the tool router as agents reach it.
#include <gtest/gtest.h>

#include "commands/media/gallery_agent_tools.h"
#include "commands/media/media_tool_table.h"
#include "commands/gallery/gallery_shell.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

using nlohmann::json;

// Covers the texts word for word, since agents read them as plain text. The search ignores case
// ("CAT" finds the cat), but the media type does not: "Image" finds nothing although an image is
// stored.
TEST(ListGalleryItems, FiltersLimitsAndTexts) {
  testing::GalleryShell shell;
  EXPECT_EQ(list_gallery_items(json::object(), shell.app()), "Gallery is empty.");
  const auto cat = shell.save("A Cat on a mat");
  // The 200-character prompt shows the cut to 80 in the listing. The bytes are still those of a
  // PNG: type and format are listed as they were given when saving.
  const auto dog = shell.save(std::string(200, 'd'), testing::kPixelPng, "mp4", "video");
  struct Case {
    json args;
    std::string text;
  } cases[] = {
      {json{{"search", "nothing"}}, "Gallery is empty."},
      {json{{"media_type", "audio"}}, "No audio items in gallery."},
      {json{{"media_type", "Image"}}, "No Image items in gallery."},
      {json{{"limit", 0}}, "Gallery is empty."},
      {json{{"search", "CAT"}}, "1 item(s):\ngallery_id=" + cat["id"].get<std::string>() +
                                    " type=image format=png prompt=\"A Cat on a mat\" ts=" +
                                    cat["timestamp"].get<std::string>()},
      {json{{"media_type", "video"}}, "1 item(s):\ngallery_id=" + dog["id"].get<std::string>() +
                                          " type=video format=mp4 prompt=\"" + std::string(80, 'd') + "\" ts=" +
                                          dog["timestamp"].get<std::string>()},
  };
  for (const auto& c : cases) EXPECT_EQ(list_gallery_items(c.args, shell.app()), c.text) << c.args.dump();
  // Neither a negative number, a fraction, a string nor an oversized limit is an error, and none
  // hides either of the two items. Zero differs, as the table shows: it lists nothing.
  for (const auto& limit : {json(-5), json(2.5), json("3"), json(500)})
    EXPECT_TRUE(list_gallery_items({{"limit", limit}}, shell.app()).starts_with("2 item(s):\n")) << limit.dump();
  // Arguments that are not an object act like no arguments at all.
  EXPECT_TRUE(list_gallery_items(json::array(), shell.app()).starts_with("2 item(s):\n"));
}

TEST(ListGalleryItems, AtMostAHundredAndTheExecutorRunsIt) {
  testing::GalleryShell shell;
  // 105 items are more than both bounds below: a limit of 500 is cut to 100, and no limit means
  // 20.
  for (int i = 0; i < 105; ++i) shell.save("p" + std::to_string(i));
  EXPECT_TRUE(list_gallery_items({{"limit", 500}}, shell.app()).starts_with("100 item(s):\n"));
  EXPECT_TRUE(list_gallery_items(json::object(), shell.app()).starts_with("20 item(s):\n"));

  tools::ToolExecutor executor;
  tools::ToolRouter router(executor);
  ASSERT_TRUE(router.add_tools(media::kGalleryAgentTools));
  // Adding the same table a second time is refused, and the dispatch below shows that the first
  // registration still works.
  EXPECT_FALSE(router.add_tools(media::kGalleryAgentTools));
  tools::ToolCallContext context;
  // The tool gets its application from the call context, so this must be set before dispatch.
  context.app = shell.app().shared_from_this();
  auto answer = router.dispatch("list_gallery_items", {{"limit", 1}}, context);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->starts_with("1 item(s):\n"));
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools
