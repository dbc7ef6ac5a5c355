#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/base64.h"
#include "base/fd_writes.h"
#include "base/os_errors.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "commands/fs/fs_commands.h"

namespace kestrune::commands::fs {
namespace {

namespace stdfs = std::filesystem;

// A path holding NUL names nothing the system could reach.
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

bool exists(const std::string& path) {
  struct stat info {};
  return !has_nul(path) && ::stat(path.c_str(), &info) == 0;
}

std::string size_in_mib(std::uint64_t size) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(size) / 1048576.0);
  return text;
}

}  // namespace

std::string file_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string extension(name.substr(dot + 1));
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return extension;
}

std::uint64_t count_lines(std::string_view text) {
  const auto feeds = static_cast<std::uint64_t>(std::ranges::count(text, '\n'));
  return feeds + (!text.empty() && !text.ends_with('\n') ? 1 : 0);
}

std::expected<FileContent, std::string> fs_read_file(const std::string& path) {
  struct stat info {};
  if (has_nul(path) || ::stat(path.c_str(), &info) != 0) return std::unexpected("Not found: " + path);
  if (!S_ISREG(info.st_mode)) return std::unexpected("Not a file: " + path);
  if (::stat(path.c_str(), &info) != 0)
    return std::unexpected("Cannot read metadata: " + base::os_error_numbered(errno));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > kMaxReadBytes)
    return std::unexpected("File too large (" + size_in_mib(size) + " MB). Maximum supported size is " +
                           std::to_string(kMaxReadBytes / 1048576) + " MB.");

  FileContent out;
  out.size = size;
  out.extension = file_extension(path);
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected("Cannot open file: " + base::os_error_numbered(errno));
  std::string buffer;
  // One spare byte past the metadata's size shows at once whether the file grew since.
  buffer.resize(static_cast<std::size_t>(size) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == buffer.size()) buffer.resize(buffer.size() + 65536);
    const ssize_t n = ::read(fd.get(), buffer.data() + have, buffer.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("Read error: " + base::os_error_numbered(errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  buffer.resize(have);

  const std::string_view probe(buffer.data(), std::min(buffer.size(), kBinaryProbeBytes));
  out.is_binary = probe.find('\0') != std::string_view::npos;
  out.mime_hint = std::string(agent::support::mime_type_for_extension(out.extension, out.is_binary));
  if (out.is_binary) {
    if (out.mime_hint.starts_with("image/") || out.mime_hint.starts_with("video/"))
      out.content = base::base64_encode(buffer);
  } else {
    out.content = base::is_valid_utf8(buffer) ? std::move(buffer) : base::to_utf8_lossy(buffer);
    out.line_count = count_lines(out.content);
  }
  return out;
}

std::expected<void, std::string> fs_write_file(const std::string& path, std::string_view content) {
  if (has_nul(path)) return std::unexpected("Cannot write file: " + base::os_error_numbered(EINVAL));
  const stdfs::path parent = stdfs::path(path).parent_path();
  if (!parent.empty() && !exists(parent.string())) {
    std::error_code error;
    stdfs::create_directories(parent, error);
    if (error) return std::unexpected("Cannot create parent directory: " + base::os_error_numbered(error.value()));
  }
  base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd || !base::write_all(fd.get(), content))
    return std::unexpected("Cannot write file: " + base::os_error_numbered(errno));
  return {};
}

std::expected<void, std::string> fs_create_file(const std::string& path) {
  if (exists(path)) return std::unexpected("Already exists: " + path);
  if (has_nul(path)) return std::unexpected("Cannot create file: " + base::os_error_numbered(EINVAL));
  // O_EXCL: a file that appeared since the check is left as it is, not truncated.
  base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) {
    if (errno == EEXIST) return std::unexpected("Already exists: " + path);
    return std::unexpected("Cannot create file: " + base::os_error_numbered(errno));
  }
  return {};
}

std::expected<void, std::string> fs_create_dir(const std::string& path) {
  if (exists(path)) return std::unexpected("Already exists: " + path);
  if (has_nul(path)) return std::unexpected("Cannot create directory: " + base::os_error_numbered(EINVAL));
  std::error_code error;
  stdfs::create_directories(path, error);
  if (error) return std::unexpected("Cannot create directory: " + base::os_error_numbered(error.value()));
  return {};
}

std::expected<void, std::string> fs_rename(const std::string& old_path, const std::string& new_path) {
  if (!exists(old_path)) return std::unexpected("Not found: " + old_path);
  if (exists(new_path)) return std::unexpected("Already exists: " + new_path);
  if (has_nul(new_path)) return std::unexpected("Cannot rename: " + base::os_error_numbered(EINVAL));
  if (::rename(old_path.c_str(), new_path.c_str()) != 0)
    return std::unexpected("Cannot rename: " + base::os_error_numbered(errno));
  return {};
}

std::expected<void, std::string> fs_delete(const std::string& path) {
  struct stat info {};
  if (has_nul(path) || ::stat(path.c_str(), &info) != 0) return std::unexpected("Not found: " + path);
  if (S_ISDIR(info.st_mode)) {
    // A link to a folder goes itself; links met inside are removed, never followed.
    std::error_code error;
    stdfs::remove_all(path, error);
    if (error) return std::unexpected("Cannot delete directory: " + base::os_error_numbered(error.value()));
    return {};
  }
  if (::unlink(path.c_str()) != 0) return std::unexpected("Cannot delete file: " + base::os_error_numbered(errno));
  return {};
}

}  // namespace kestrune::commands::fs
