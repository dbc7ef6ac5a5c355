#include "shell/plugins/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kestrune::shell::plugins {
namespace {

std::string errno_text(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes,
                                                       std::filesystem::perms mode) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = path;
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);

  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  static_cast<mode_t>(mode));
  if (fd < 0) return std::unexpected(errno_text("cannot create", temporary));
  auto abandon = [&](const std::string& error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  };
  for (std::size_t written = 0; written < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon(errno_text("cannot write", temporary));
    written += static_cast<std::size_t>(n);
  }
  // The umask may have narrowed the mode; executables must come out executable.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return abandon(errno_text("cannot chmod", temporary));
  if (::fsync(fd) != 0) return abandon(errno_text("cannot flush", temporary));
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(errno_text("cannot close", temporary));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    std::string error = errno_text("cannot replace", path);
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  }
  // Make the rename itself durable.
  if (int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace kestrune::shell::plugins
