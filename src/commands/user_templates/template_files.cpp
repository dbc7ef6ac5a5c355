/*
 * Reads whole files into memory and turns paths as typed into resolved ones. A path for reading
 * must lead to an existing regular file, while one for writing has no error result and falls back
 * to its tilde-expanded form. Resolving and reading are separate steps, so a read can still fail
 * after its path resolved.
 */
#include "commands/user_templates/template_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/os_errors.h"
#include "base/unique_fd.h"
#include "platform/paths.h"

namespace kestrune::commands::user_templates {

std::expected<std::string, int> read_file_bytes(const std::filesystem::path& path) {
  base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(errno);
  // Read straight into the string, sized from the file and grown if the file grew.
  std::string bytes;
  std::size_t filled = 0;
  int error = 0;
  // The extra byte lets an unchanged file show its end: 100 bytes give room 101, a read of 0
  // leaves `filled` at 100, and the loop returns. If the file grew and filled all 101, the next
  // round has room for 202.
  for (std::size_t room = static_cast<std::size_t>(info.st_size) + 1;; room *= 2) {
    // Bytes from earlier rounds survive the resize, so reading goes on at `filled`; the returned
    // count becomes the string's length.
    bytes.resize_and_overwrite(room, [&](char* data, std::size_t size) {
      while (filled < size) {
        const ssize_t n = ::read(file.get(), data + filled, size - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          if (n < 0) error = errno;
          return filled;
        }
        filled += static_cast<std::size_t>(n);
      }
      return filled;
    });
    if (error != 0) return std::unexpected(error);
    if (filled < room) return bytes;
  }
}

std::expected<std::filesystem::path, std::string> resolve_readable_file(std::string_view path) {
  const auto expanded = platform::expand_tilde(path);
  // A null byte inside the path would end the C string early, and realpath would then look up a
  // shorter path than the one given.
  if (expanded.empty() || expanded.find('\0') != std::string::npos)
    return std::unexpected(base::os_error_numbered(ENOENT));
  char resolved[PATH_MAX];
  if (::realpath(expanded.c_str(), resolved) == nullptr) return std::unexpected(base::os_error_numbered(errno));
  struct stat info {};
  if (::stat(resolved, &info) != 0) return std::unexpected(base::os_error_numbered(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(base::os_error_numbered(EISDIR));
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
