#include "base/no_follow_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrune::base {

std::expected<UniqueFd, int> open_regular_no_follow(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::unexpected(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(errno);
  if (S_ISDIR(info.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(info.st_mode)) return std::unexpected(EINVAL);
  // Opened non-blocking so a FIFO could not hold the open; a regular file reads the same either way.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::expected<std::string, int> read_all(int fd) {
  std::string bytes;
  // Sized once for a regular file, rather than grown (and copied) a block at a time.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    if (const off_t at = ::lseek(fd, 0, SEEK_CUR); at >= 0 && info.st_size > at)
      bytes.reserve(static_cast<std::size_t>(info.st_size - at));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<std::string, int> read_file_no_follow(const std::filesystem::path& path) {
  auto fd = open_regular_no_follow(path);
  if (!fd) return std::unexpected(fd.error());
  return read_all(fd->get());
}

std::expected<void, int> write_file_no_follow(const std::filesystem::path& path, std::string_view bytes,
                                              mode_t mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return std::unexpected(errno);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // A failed close can mean lost bytes, so it is reported.
  if (::close(fd.release()) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace kestrune::base
