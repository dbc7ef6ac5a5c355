#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <optional>
#include <string_view>
#include <cerrno>
#include <cstring>

namespace kestrune::base {
namespace {

std::string errno_text(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// The writer's process id of a temporary name "{name}.tmp-{pid}-{n}", when the name is one.
std::optional<pid_t> writer_of(std::string_view name) {
  const auto marker = name.rfind(".tmp-");
  if (marker == std::string_view::npos || marker == 0) return std::nullopt;
  const auto rest = name.substr(marker + 5);
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto pid_text = rest.substr(0, dash);
  if (!digits(pid_text) || !digits(rest.substr(dash + 1))) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (error != std::errc() || end != pid_text.data() + pid_text.size() || pid <= 0) return std::nullopt;
  return pid;
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::size_t sweep_stale_temporaries(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto name = it->path().filename().string();
    const auto writer = writer_of(name);
    if (!writer || *writer == ::getpid() || !process_gone(*writer)) continue;
    std::error_code kind_error;
    if (!it->is_regular_file(kind_error) || it->is_symlink(kind_error)) continue;
    std::error_code ignored;
    if (std::filesystem::remove(it->path(), ignored)) ++removed;
  }
  return removed;
}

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
  sync_parent_folder(path);
  return {};
}

void sync_parent_folder(const std::filesystem::path& path) {
  const int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

}  // namespace kestrune::base
