#pragma once
// The frames between this program and its engine host (see engine-host/frames.mjs): a kind byte,
// then the store's number, the request's number and the payload's length as big-endian 32-bit
// numbers, then the payload.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kestrune::db::surreal {

enum FrameKind : std::uint8_t {
  kRequest = 1,
  kAnswer = 2,
  kNotification = 3,
  kReady = 4,
  kOpenFailed = 5,
  kOpen = 6,
  kClose = 7,
  kClosed = 8,
};
inline constexpr std::size_t kFrameHeader = 13;

struct Frame {
  std::uint8_t kind = 0;
  std::uint32_t store = 0;
  std::uint32_t number = 0;
  std::span<const std::uint8_t> payload;
};

// The header of a frame carrying `payload_size` bytes.
std::vector<std::uint8_t> frame_header(std::uint8_t kind, std::uint32_t store, std::uint32_t number,
                                       std::uint32_t payload_size);

// Hands every whole frame at the front of `bytes` to `take`, in order; answers how many bytes they
// fill. The rest is the start of a frame still arriving.
std::size_t read_frames(std::span<const std::uint8_t> bytes, const std::function<void(const Frame&)>& take);

}  // namespace kestrune::db::surreal
