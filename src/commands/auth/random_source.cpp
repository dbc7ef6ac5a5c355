#include "commands/auth/random_source.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "base/uuid.h"
#include "commands/auth/digest.h"

namespace kestrune::commands::auth {
namespace {

void put_le(std::string& out, unsigned __int128 value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(static_cast<std::uint8_t>(value >> (8 * i))));
}

}  // namespace

std::expected<void, std::string> os_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::system_category().message(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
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
  const auto uuid = base::uuid_v4_bytes();
  seed.append(reinterpret_cast<const char*>(uuid.data()), uuid.size());
  const Digest digest = sha256(seed);
  const std::size_t n = std::min({count, out.size(), digest.size()});
  std::copy_n(digest.begin(), n, out.begin());
}

}  // namespace kestrune::commands::auth
