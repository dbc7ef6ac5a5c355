#include "process/carried_program.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace kestrune::process {
namespace {

// Since Linux 6.3 a memory file is made runnable or not on purpose; where vm.memfd_noexec asks,
// one made without saying is refused the exec or logged. Older kernels know no such flag and
// refuse it as unknown.
constexpr unsigned kRunnable = 0x0010U;  // MFD_EXEC

}  // namespace

std::expected<base::UniqueFd, int> carried_program(const char* name, std::span<const unsigned char> image) {
  base::UniqueFd file(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING | kRunnable));
  if (!file && errno == EINVAL) file.reset(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file) return std::unexpected(errno);
  while (!image.empty()) {
    const ssize_t written = ::write(file.get(), image.data(), image.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return std::unexpected(written < 0 ? errno : EIO);
    image = image.subspan(static_cast<std::size_t>(written));
  }
  // No one changes it from here on.
  if (::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return std::unexpected(errno);
  return file;
}

}  // namespace kestrune::process
