#pragma once
// The window icon: the pixels of icons/32x32.png, decoded when the program was built.

#include <cstdint>
#include <span>

namespace kestrune::config {

inline constexpr std::uint32_t kWindowIconSize = 32;
// RGBA, 8 bits a channel, rows top to bottom: 32 × 32 × 4 bytes.
std::span<const std::uint8_t> window_icon_rgba();

}  // namespace kestrune::config
