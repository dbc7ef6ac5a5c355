// Image batch requests from tool arguments, the gallery filter, image pairs and guide paths.
#include "commands/media/media_tool_args.h"

#include "base/unicode_case.h"

#include <gtest/gtest.h>

namespace kestrune::commands::media {
namespace {

std::vector<nlohmann::json> elements(std::string_view json) {
  return nlohmann::json::parse(json).get<std::vector<nlohmann::json>>();
}

TEST(ImageRequests, PositionsIdsAndFallbacks) {
  auto images = elements(
      R"([{"size":"x"}, {"prompt":"a fox"}, "text", 5, {"prompt":"", "custom_id":"hero", "n":7, "style":"own"},
          {"prompt":"b", "custom_id":"", "n":0, "size":12}, {"prompt":"c", "n":2.0}, {"prompt":"d", "n":-1},
          {"prompt":"e", "n":"2"}, {"prompt":"f", "n":2.5}])");
  ImageBatchDefaults defaults{"1024x1024", "high", "vivid", "opaque"};
  auto chat = image_requests_from_chat_args(images, defaults);
  auto tool = image_requests_from_tool_args(images, defaults);
  ASSERT_EQ(chat.size(), 7u);
  ASSERT_EQ(tool.size(), 7u);
  EXPECT_EQ(chat[0].custom_id, "img-2");
  EXPECT_EQ(chat[0].prompt, "a fox");
  EXPECT_EQ(chat[0].size, "1024x1024");
  EXPECT_EQ(chat[0].style, std::nullopt);  // the chat tool has no call-level style
  EXPECT_EQ(tool[0].style, "vivid");
  EXPECT_EQ(tool[0].background, "opaque");
  EXPECT_EQ(chat[1].custom_id, "img-5");  // its custom_id is ignored
  EXPECT_EQ(tool[1].custom_id, "hero");
  EXPECT_EQ(tool[1].prompt, "");
  EXPECT_EQ(tool[1].n, 4);
  EXPECT_EQ(tool[1].style, "own");
  EXPECT_EQ(tool[2].custom_id, "");  // an empty id stays empty
  EXPECT_EQ(tool[2].n, 0);
  EXPECT_EQ(tool[2].size, "1024x1024");  // a number is absent
  for (std::size_t i = 3; i < 7; ++i) EXPECT_EQ(tool[i].n, std::nullopt) << i;
  for (const auto& request : tool) EXPECT_EQ(request.system_prompt, std::nullopt);
  auto none = image_requests_from_tool_args(elements(R"([{"prompt":1}])"), ImageBatchDefaults{});
  EXPECT_TRUE(none.empty());
  auto bare = image_requests_from_chat_args(elements(R"([{"prompt":"p"}])"), ImageBatchDefaults{});
  EXPECT_EQ(bare[0].size, std::nullopt);
}

TEST(GalleryFilter, TypeTextAndLimit) {
  const GalleryItemView items[] = {
      {"image", "A CAT on a mat"}, {"video", "cat video"}, {"image", "dog"}, {"Image", "cat"}, {"image", "ÉCOLE"}};
  using V = std::vector<std::size_t>;
  EXPECT_EQ(gallery_matching_items(items, std::nullopt, std::nullopt, 3), (V{0, 1, 2}));
  EXPECT_EQ(gallery_matching_items(items, std::nullopt, "cat", 20), (V{0, 1, 3}));
  EXPECT_EQ(gallery_matching_items(items, "image", "cat", 20), (V{0}));
  EXPECT_EQ(gallery_matching_items(items, "video", std::nullopt, 20), (V{1}));
  EXPECT_EQ(gallery_matching_items(items, std::nullopt, base::unicode_lower("éco"), 20), (V{4}));
  EXPECT_TRUE(gallery_matching_items(items, std::nullopt, std::nullopt, 0).empty());
}

TEST(GuideDocs, PathsOfSingleComponentsOnly) {
  EXPECT_EQ(guide_doc_path("/home/user", "index"), std::filesystem::path("/home/user/.kestrune/guide/index.json"));
  for (auto topic : {"../x", "a/b", "a\\b", ".", ".."}) EXPECT_EQ(guide_doc_path("/h", topic), std::nullopt) << topic;
  const trellion::sdk::GeneratedImage images[] = {{"AAA", "png", 0}, {"BBB", "jpeg", 1}};
  EXPECT_EQ(generated_image_pairs(images),
            (std::vector<std::pair<std::string, std::string>>{{"AAA", "png"}, {"BBB", "jpeg"}}));
}

}  // namespace
}  // namespace kestrune::commands::media
