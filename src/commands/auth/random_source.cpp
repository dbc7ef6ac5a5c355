#include "commands/auth/random_source.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "commands/auth/digest.h"

namespace kestrune::commands::auth {
namespace {

void put_le(std::string& out, unsigned __int128 value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(static_cast<std::uint8_t>(value >> (8 * i))));
}

void os_random(std::uint8_t* out, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t n = ::getrandom(out + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No random source at all: nothing safe can be made.
      throw std::runtime_error("the operating system's random source failed");
    }
    filled += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::array<std::uint8_t, 16> uuid_v4_bytes() {
  std::array<std::uint8_t, 16> bytes{};
  os_random(bytes.data(), bytes.size());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return bytes;
}

std::string uuid_v4_text() {
  const auto bytes = uuid_v4_bytes();
  const std::string hex = to_hex(bytes);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

void random_bytes(std::span<std::uint8_t> out, std::size_t count) {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  const unsigned __int128 nanos =
      since.count() < 0 ? 0 : static_cast<unsigned __int128>(duration_cast<nanoseconds>(since).count());
  std::string seed;
  seed.reserve(48);
  put_le(seed, nanos, 16);
  put_le(seed, static_cast<unsigned __int128>(::getpid()), 8);
  put_le(seed, static_cast<unsigned __int128>(reinterpret_cast<std::uintptr_t>(out.data())), 8);
  const auto uuid = uuid_v4_bytes();
  seed.append(reinterpret_cast<const char*>(uuid.data()), uuid.size());
  const Digest digest = sha256(seed);
  const std::size_t n = std::min({count, out.size(), digest.size()});
  std::copy_n(digest.begin(), n, out.begin());
}

}  // namespace kestrune::commands::auth
