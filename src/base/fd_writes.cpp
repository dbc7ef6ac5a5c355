#include "base/fd_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kestrune::base {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::expected<void, AppendFailure> append_line(const std::filesystem::path& path, std::string_view text, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(AppendFailure{AppendFailure::Step::open, errno});
  if (!write_all(fd, text)) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(AppendFailure{AppendFailure::Step::write, error});
  }
  if (::close(fd) != 0) return std::unexpected(AppendFailure{AppendFailure::Step::write, errno});
  return {};
}

}  // namespace kestrune::base
