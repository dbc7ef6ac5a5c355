#include "commands/agent/executor_tools/desktop_trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/fill.h"
#include "base/os_errors.h"
#include "base/unique_fd.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> home_trash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return fs::path(data) / "Trash";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return fs::path(home) / ".local/share/Trash";
  return std::nullopt;
}

std::optional<dev_t> device_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_dev;
}

// The folder at the top of the file system that holds `path`.
fs::path mount_top(const fs::path& path) {
  const auto device = device_of(path);
  fs::path top = path.parent_path();
  while (top.has_parent_path() && top != top.parent_path()) {
    const auto parent_device = device_of(top.parent_path());
    if (!parent_device || parent_device != device) break;
    top = top.parent_path();
  }
  return top;
}

std::string deletion_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

struct Claimed {
  fs::path info;
  fs::path target;
};

// Claims "{name}.trashinfo" (or "{name}.{n}.trashinfo") with O_EXCL and writes the record.
std::expected<Claimed, std::string> claim_name(const fs::path& trash, const std::string& name,
                                               const std::string& recorded_path) {
  std::error_code error;
  fs::create_directories(trash / "files", error);
  if (!error) fs::create_directories(trash / "info", error);
  if (error) return std::unexpected(error.message());
  ::chmod(trash.c_str(), 0700);
  const std::string record =
      "[Trash Info]\nPath=" + trash_info_path(recorded_path) + "\nDeletionDate=" + deletion_date() + "\n";
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string candidate = attempt == 1 ? name : base::fill("{}.{}", name, attempt);
    const fs::path info = trash / "info" / (candidate + ".trashinfo");
    base::UniqueFd fd(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) {
      if (errno == EEXIST) continue;
      return std::unexpected(base::os_error_text(errno));
    }
    if (fs::exists(trash / "files" / candidate, error)) {
      fd.reset();
      ::unlink(info.c_str());
      continue;
    }
    if (::write(fd.get(), record.data(), record.size()) != static_cast<ssize_t>(record.size())) {
      const int failure = errno;
      fd.reset();
      ::unlink(info.c_str());
      return std::unexpected(base::os_error_text(failure));
    }
    return Claimed{info, trash / "files" / candidate};
  }
  return std::unexpected("no free name in the trash");
}

std::expected<void, int> move_into(const fs::path& trash, const fs::path& path, const std::string& recorded,
                                   std::string& message) {
  auto claimed = claim_name(trash, path.filename().string(), recorded);
  if (!claimed) {
    message = claimed.error();
    return std::unexpected(0);
  }
  if (::rename(path.c_str(), claimed->target.c_str()) != 0) {
    const int failure = errno;
    ::unlink(claimed->info.c_str());
    message = base::os_error_text(failure);
    return std::unexpected(failure);
  }
  return {};
}

}  // namespace

std::string trash_info_path(std::string_view path) {
  std::string out;
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += base::fill("%{}{}", "0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15]);
  }
  return out;
}

std::expected<void, std::string> move_to_desktop_trash(const fs::path& path) {
  if (!path.is_absolute() || !path.has_filename()) return std::unexpected("not an absolute file path");
  std::string message;
  if (auto trash = home_trash()) {
    auto moved = move_into(*trash, path, path.string(), message);
    if (moved) return {};
    if (moved.error() != EXDEV) return std::unexpected(message);
  } else {
    message = "no home folder";
  }
  // Another file system: its own top-level trash, the record's path relative to its top.
  const fs::path top = mount_top(path);
  const fs::path trash = top / base::fill(".Trash-{}", ::getuid());
  const std::string relative = path.lexically_relative(top).string();
  if (auto moved = move_into(trash, path, relative, message); !moved) return std::unexpected(message);
  return {};
}

}  // namespace kestrune::commands::agent::executor_tools
