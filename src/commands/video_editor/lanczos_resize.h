#pragma once
// RGBA images resized with a Lanczos filter of radius 3, rows then columns.

#include <cstdint>
#include <vector>

namespace kestrune::commands::video_editor {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, 4 bytes per pixel: red, green, blue, alpha
};

RgbaImage resize_lanczos3(const RgbaImage& source, std::uint32_t width, std::uint32_t height);

}  // namespace kestrune::commands::video_editor
