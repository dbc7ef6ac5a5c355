#include "commands/media/media_items.h"

namespace kestrune::commands::media {
namespace {

template <class Item>
std::vector<MediaClip> to_clips(const std::vector<Item>& items, std::uint32_t first_index) {
  std::vector<MediaClip> clips;
  clips.reserve(items.size());
  std::uint32_t index = first_index;
  for (const auto& item : items) {
    clips.push_back({item.base64, item.format, item.base64.size() * 3 / 4, index++});
  }
  return clips;
}

}  // namespace

std::vector<MediaFile> map_generated_images(const std::vector<trellion::sdk::GeneratedImage>& images,
                                            std::uint32_t first_index) {
  std::vector<MediaFile> files;
  files.reserve(images.size());
  std::uint32_t index = first_index;
  for (const auto& image : images) files.push_back({image.base64, image.format, index++});
  return files;
}

std::vector<MediaClip> map_music_clips(const std::vector<trellion::sdk::MusicClip>& clips, std::uint32_t first_index) {
  return to_clips(clips, first_index);
}

std::vector<MediaClip> map_video_clips(const std::vector<trellion::sdk::GeneratedVideo>& videos,
                                       std::uint32_t first_index) {
  return to_clips(videos, first_index);
}

std::vector<std::string> collect_input_images(const std::vector<InputImage>& images) {
  std::vector<std::string> texts;
  texts.reserve(images.size());
  for (const auto& image : images) texts.push_back(image.base64_data);
  return texts;
}

}  // namespace kestrune::commands::media
