#pragma once
// Generated media as the media commands hand it to the user interface, and the conversions
// from the maker's service replies.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "trellion/sdk/audio.h"
#include "trellion/sdk/image.h"
#include "trellion/sdk/video.h"

namespace kestrune::commands::media {

struct MediaFile {
  std::string base64_data;
  std::string format;
  std::uint32_t index = 0;
};
inline auto describe(records::For<MediaFile> r) {
  return r.record("MediaFile", r.required("base64Data", &MediaFile::base64_data),
                  r.required("format", &MediaFile::format), r.required("index", &MediaFile::index));
}

struct MediaClip {
  std::string base64_data;
  std::string format;
  std::uint64_t size_bytes = 0;
  std::uint32_t index = 0;
};
inline auto describe(records::For<MediaClip> r) {
  return r.record("MediaClip", r.required("base64Data", &MediaClip::base64_data),
                  r.required("format", &MediaClip::format), r.required("sizeBytes", &MediaClip::size_bytes),
                  r.required("index", &MediaClip::index));
}

// One input image of the multi-provider image edit command.
struct InputImage {
  std::string base64_data;
  std::string mime_type;
  std::optional<std::string> filename;
};
inline auto describe(records::For<InputImage> r) {
  return r.record("InputImageJs", r.required("base64Data", &InputImage::base64_data),
                  r.required("mimeType", &InputImage::mime_type), r.defaulted("filename", &InputImage::filename));
}

// One item per image in order, numbered from `first_index`; the service's own index is not read.
std::vector<MediaFile> map_generated_images(const std::vector<trellion::sdk::GeneratedImage>& images,
                                            std::uint32_t first_index = 0);

// One item per clip in order, numbered from `first_index`; the size is three quarters of the
// base64 text's length, rounded down (the padding counts). The service's size and index are
// not read. Video commands turn generated videos into clips by the same steps.
std::vector<MediaClip> map_music_clips(const std::vector<trellion::sdk::MusicClip>& clips,
                                       std::uint32_t first_index = 0);
std::vector<MediaClip> map_video_clips(const std::vector<trellion::sdk::GeneratedVideo>& videos,
                                       std::uint32_t first_index = 0);

// The base64 text of each input image, in order.
std::vector<std::string> collect_input_images(const std::vector<InputImage>& images);

}  // namespace kestrune::commands::media
