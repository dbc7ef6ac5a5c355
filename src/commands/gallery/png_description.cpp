/*
 * Splices a text chunk holding the prompt into PNG bytes in memory, finding the place from the
 * first chunk's length field and leaving the picture data as it was.
 */
#include "commands/gallery/png_description.h"

#include <zlib.h>

namespace kestrune::commands::gallery {
namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

// PNG integers are big-endian, so the highest byte goes first.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

}  // namespace

std::uint32_t png_crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most uInt bytes per call.
  while (!bytes.empty()) {
    const auto piece = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), piece);
    bytes.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

std::string with_png_description(std::string bytes, std::string_view prompt) {
  if (bytes.size() < 33 || !std::string_view(bytes).starts_with(kSignature)) return bytes;
  std::uint64_t length = 0;
  for (int i = 8; i < 12; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[i]);
  // 8 signature bytes plus the first chunk's length, type and CRC fields of 4 each make 20; a
  // 13-byte header chunk ends at 33.
  const std::uint64_t end = length + 20;
  if (end > bytes.size()) return bytes;

  std::string body = "tEXt";
  body += "Description";
  body.push_back('\0');
  body += prompt;
  std::string chunk;
  chunk.reserve(body.size() + 8);
  // The length leaves out the 4 type bytes, while the CRC covers them.
  put_u32(chunk, static_cast<std::uint32_t>(body.size() - 4));
  chunk += body;
  put_u32(chunk, png_crc32(body));
  bytes.insert(static_cast<std::size_t>(end), chunk);
  return bytes;
}

}  // namespace kestrune::commands::gallery
