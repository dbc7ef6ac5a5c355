/*
 * Packs and unpacks the frame header, with its numbers in big-endian order whatever the machine's
 * own. The writer builds only the header, so the caller sends the payload after it. The reader
 * hands on complete frames as views into the caller's buffer, so a payload is valid only as long
 * as those bytes stay put.
 */
#include "db/surreal/host_frames.h"

namespace kestrune::db::surreal {
namespace {

std::uint32_t read_u32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::vector<std::uint8_t> frame_header(std::uint8_t kind, std::uint32_t store, std::uint32_t number,
                                       std::uint32_t payload_size) {
  std::vector<std::uint8_t> header(kFrameHeader);
  header[0] = kind;
  put_u32(header.data() + 1, store);
  put_u32(header.data() + 5, number);
  put_u32(header.data() + 9, payload_size);
  return header;
}

std::size_t read_frames(std::span<const std::uint8_t> bytes, const std::function<void(const Frame&)>& take) {
  std::size_t at = 0;
  while (bytes.size() - at >= kFrameHeader) {
    const std::uint8_t* header = bytes.data() + at;
    const std::uint32_t length = read_u32(header + 9);
    // With 20 bytes left and a length of 10, 20 - 13 = 7 is too few, so the frame waits. The loop
    // condition keeps this subtraction from wrapping.
    if (bytes.size() - at - kFrameHeader < length) break;
    take(Frame{header[0], read_u32(header + 1), read_u32(header + 5), bytes.subspan(at + kFrameHeader, length)});
    at += kFrameHeader + length;
  }
  return at;
}

}  // namespace kestrune::db::surreal
