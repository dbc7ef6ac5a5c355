// Service media replies turned into the media commands' items.

#include <gtest/gtest.h>

#include "commands/media/media_items.h"

namespace kestrune::commands::media {
namespace {

namespace sdk = trellion::sdk;

TEST(MediaItems, NumberImagesByTheirPlaceInTheReply) {
  std::vector<sdk::GeneratedImage> images = {{"AAA", "png", 5}, {"BBB", "jpeg", 7}};
  EXPECT_EQ(records::to_text(map_generated_images(images)),
            R"([{"base64Data":"AAA","format":"png","index":0},{"base64Data":"BBB","format":"jpeg","index":1}])");
  EXPECT_EQ(map_generated_images(images, 3).at(1).index, 4u);
  EXPECT_TRUE(map_generated_images({}).empty());
}

TEST(MediaItems, SizeClipsFromTheirBase64Text) {
  std::vector<sdk::MusicClip> clips = {{"AAAAAAAA", "mp3", 999, 5}, {"AAAAAAAAAA", "wav", 1, 5}, {"", "", 0, 9}};
  auto mapped = map_music_clips(clips);
  ASSERT_EQ(mapped.size(), 3u);
  EXPECT_EQ(mapped[0].size_bytes, 6u);
  EXPECT_EQ(mapped[1].size_bytes, 7u);
  EXPECT_EQ(mapped[2].size_bytes, 0u);
  EXPECT_EQ(mapped[0].index, 0u);
  EXPECT_EQ(mapped[1].index, 1u);
  EXPECT_EQ(mapped[2].index, 2u);
  EXPECT_EQ(records::to_text(mapped[0]), R"({"base64Data":"AAAAAAAA","format":"mp3","sizeBytes":6,"index":0})");

  std::vector<sdk::GeneratedVideo> videos = {{"AAAA", "mp4", 123, 4}};
  auto video = map_video_clips(videos).at(0);
  EXPECT_EQ(video.size_bytes, 3u);
  EXPECT_EQ(video.index, 0u);
  EXPECT_EQ(video.format, "mp4");
}

TEST(MediaItems, SendOnlyTheBase64OfInputImages) {
  auto images = records::from_text<std::vector<InputImage>>(
      R"([{"base64Data":"AAA","mimeType":"image/png","filename":"a.png"},{"base64Data":"BBB","mimeType":"image/jpeg"}])");
  ASSERT_TRUE(images) << images.error();
  EXPECT_EQ(collect_input_images(*images), (std::vector<std::string>{"AAA", "BBB"}));
}

}  // namespace
}  // namespace kestrune::commands::media
