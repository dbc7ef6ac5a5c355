#pragma once
// Burns a caption into a still image: the picture fitted into the frame, a dimmed band at the
// bottom and the caption centred on it, written as a JPEG.

#include <cstdint>
#include <expected>
#include <string>

namespace kestrune::commands::video_editor {

std::expected<void, std::string> composite_caption(const std::string& image_path, const std::string& caption,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t font_size, const std::string& output_path);

}  // namespace kestrune::commands::video_editor
