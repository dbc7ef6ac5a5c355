// Arbitrary bytes as the engine host's output: cut anywhere, they read to the same frames as when
// they arrive whole; each frame written back with its header gives the bytes it was read from;
// answers and notifications go through the CBOR decoder as the store reads them. The first byte
// chooses the cuts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <tuple>
#include <vector>

#include "db/surreal/cbor.h"
#include "db/surreal/host_frames.h"

using namespace kestrune::db::surreal;

namespace {

using Read = std::tuple<std::uint8_t, std::uint32_t, std::uint32_t, std::vector<std::uint8_t>>;

// As the link reads its pipe: what arrives is appended, whole frames are taken off the front.
std::vector<Read> frames(std::span<const std::uint8_t> stream, std::size_t step, std::vector<std::uint8_t>& left) {
  std::vector<Read> out;
  left.clear();
  for (std::size_t at = 0; at < stream.size(); at += step) {
    const auto chunk = stream.subspan(at, std::min(step, stream.size() - at));
    left.insert(left.end(), chunk.begin(), chunk.end());
    const std::size_t used = read_frames(left, [&](const Frame& frame) {
      out.emplace_back(frame.kind, frame.store, frame.number,
                       std::vector<std::uint8_t>(frame.payload.begin(), frame.payload.end()));
    });
    if (used > left.size()) std::abort();
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(used));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 16;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  std::vector<std::uint8_t> whole_left;
  std::vector<std::uint8_t> cut_left;
  const auto whole = frames(stream, stream.empty() ? 1 : stream.size(), whole_left);
  if (frames(stream, step, cut_left) != whole || cut_left != whole_left) std::abort();

  std::vector<std::uint8_t> written;
  for (const auto& [kind, store, number, payload] : whole) {
    const auto header = frame_header(kind, store, number, static_cast<std::uint32_t>(payload.size()));
    written.insert(written.end(), header.begin(), header.end());
    written.insert(written.end(), payload.begin(), payload.end());
    if (kind == kAnswer || kind == kNotification) {
      auto decoded = cbor::decode(payload);
      if (decoded) (void)decoded->member("session");
    }
  }
  written.insert(written.end(), whole_left.begin(), whole_left.end());
  if (!std::equal(written.begin(), written.end(), stream.begin(), stream.end())) std::abort();
  return 0;
}
