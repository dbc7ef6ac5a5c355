#include "commands/profiles/profile_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/os_errors.h"
#include "base/unique_fd.h"
#include "base/utf8.h"

namespace kestrune::commands::profiles {

std::expected<void, std::string> check_profile_id(const std::string& id) {
  if (id.find('/') != std::string::npos || id.find('\0') != std::string::npos) {
    return std::unexpected("Invalid profile id '" + base::to_utf8_lossy(id) +
                           "': an id cannot contain a path separator");
  }
  return {};
}

std::filesystem::path profile_path(const std::filesystem::path& dir, const std::string& id) {
  return dir / (id + ".json");
}

bool has_json_extension(std::string_view name) {
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == "json";
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(base::os_error_numbered(errno));
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::os_error_numbered(errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!base::is_valid_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir) {
  std::error_code error;
  if (std::filesystem::is_directory(dir, error)) return {};
  if (dir.has_parent_path()) {
    std::filesystem::create_directories(dir.parent_path(), error);
    if (error) return std::unexpected(error.message());
  }
  if (::mkdir(dir.c_str(), 0700) != 0) {
    const int mkdir_error = errno;
    if (mkdir_error != EEXIST || !std::filesystem::is_directory(dir, error)) {
      return std::unexpected(base::os_error_numbered(mkdir_error));
    }
  }
  return {};
}

std::expected<void, std::string> write_private_file(const std::filesystem::path& path, std::string_view text) {
  // A leading dot and a non-"json" extension keep a left-over temporary file out of the list.
  std::string temp = (path.parent_path() / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  base::UniqueFd file(::mkostemp(temp.data(), O_CLOEXEC));  // created with mode 0600
  if (!file) return std::unexpected(base::os_error_numbered(errno));
  const auto fail = [&](int error) -> std::expected<void, std::string> {
    ::unlink(temp.c_str());
    return std::unexpected(base::os_error_numbered(error));
  };
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(file.get(), text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(file.get()) != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace kestrune::commands::profiles
