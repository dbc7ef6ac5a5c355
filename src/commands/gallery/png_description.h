#pragma once
// The prompt written into a PNG as a "Description" text chunk right after its first chunk, so
// that the picture carries its prompt wherever it is copied.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune::commands::gallery {

// The PNG CRC-32 (zlib's) over `bytes`.
std::uint32_t png_crc32(std::string_view bytes);

// `bytes` with the chunk inserted; unchanged when they are not a PNG of at least 33 bytes or the
// first chunk's length points past their end.
std::string with_png_description(std::string bytes, std::string_view prompt);

}  // namespace kestrune::commands::gallery
