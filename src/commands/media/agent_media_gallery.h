#pragma once
// Where the media jobs and generate_tts_audio keep what they produce: the media gallery. The
// gallery store belongs to the media commands; start-up hands its save call in here, and until
// then every save fails with kGalleryUnavailable.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::agent::executor_tools {

struct GallerySave {
  std::string base64_data;
  std::string format;
  std::string media_type;  // "image", "video" or "audio"
  std::string prompt;
  std::optional<std::string> revised_prompt;
  std::string provider;
  std::string model;
  std::uint64_t processing_time_ms = 0;
};

// What the tools read of the stored record.
struct GallerySaved {
  std::string id;
  std::string format;
  std::uint64_t file_size = 0;
};

// Decodes the base64 text, writes the file into the gallery and appends its record; the error
// text otherwise ("Base64 decode error: {}", "Failed to write gallery file: {}").
using GallerySaver = std::function<std::expected<GallerySaved, std::string>(shell::AppHandle&, const GallerySave&)>;

inline constexpr std::string_view kGalleryUnavailable = "Media gallery not available";

// Set once at start-up (and by tests); replaces any earlier saver.
void set_gallery_saver(GallerySaver saver);

std::expected<GallerySaved, std::string> save_to_gallery(shell::AppHandle& app, const GallerySave& item);

}  // namespace kestrune::commands::agent::executor_tools
