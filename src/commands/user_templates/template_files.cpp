#include "commands/user_templates/template_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/unique_fd.h"
#include "platform/paths.h"

namespace kestrune::commands::user_templates {

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

std::expected<std::string, int> read_file_bytes(const std::filesystem::path& path) {
  base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(errno);
  std::string bytes;
  struct stat info {};
  if (::fstat(file.get(), &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[256 * 1024];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

std::expected<std::filesystem::path, std::string> resolve_readable_file(std::string_view path) {
  const auto expanded = platform::expand_tilde(path);
  if (expanded.empty() || expanded.find('\0') != std::string::npos) return std::unexpected(os_error_text(ENOENT));
  char resolved[PATH_MAX];
  if (::realpath(expanded.c_str(), resolved) == nullptr) return std::unexpected(os_error_text(errno));
  struct stat info {};
  if (::stat(resolved, &info) != 0) return std::unexpected(os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  return std::filesystem::path(resolved);
}

std::filesystem::path resolve_output_path(std::string_view path) {
  std::filesystem::path expanded(platform::expand_tilde(path));
  std::error_code error;
  auto resolved = std::filesystem::weakly_canonical(expanded, error);
  return error ? expanded : resolved;
}

}  // namespace kestrune::commands::user_templates
