#include "commands/edit_tools/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "base/fd_writes.h"
#include "base/open_beneath.h"
#include "base/os_errors.h"
#include "base/unique_fd.h"
#include "base/utf8.h"

namespace kestrune::commands::edit_tools {
namespace {

std::string temporary_name(const std::filesystem::path& path) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return "." + path.filename().string() + ".edit-" + std::to_string(random() % 1000000000ULL) + ".tmp";
}

thread_local std::filesystem::path beneath_folder;

std::string outside(const std::filesystem::path& path) {
  return "Path '" + path.string() + "' is outside allowed directories";
}

// A path beneath the folder: the folder's descriptor and the path relative to it; empty when the
// path is not inside.
struct Beneath {
  base::UniqueFd folder;
  std::filesystem::path relative;
};
std::expected<Beneath, std::string> beneath(const std::filesystem::path& path) {
  const auto relative = path.lexically_relative(beneath_folder);
  if (relative.empty() || relative.is_absolute() || *relative.begin() == ".." || relative == ".")
    return std::unexpected(outside(path));
  base::UniqueFd folder(::open(beneath_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return std::unexpected(base::os_error_numbered(errno));
  return Beneath{std::move(folder), relative};
}

std::string open_error(int error, const std::filesystem::path& path) {
  return error == EXDEV || error == ELOOP ? outside(path) : base::os_error_numbered(error);
}

}  // namespace

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  base::UniqueFd fd;
  if (beneath_folder.empty()) {
    fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::unexpected(base::os_error_numbered(errno));
  } else {
    auto place = beneath(path);
    if (!place) return std::unexpected(place.error());
    auto opened = base::open_beneath(place->folder.get(), place->relative.c_str(), O_RDONLY | O_CLOEXEC);
    if (!opened) return std::unexpected(open_error(opened.error(), path));
    fd = std::move(*opened);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::os_error_numbered(errno));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (!base::is_valid_utf8(bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return bytes;
}

std::expected<void, std::string> replace_file_text(const std::filesystem::path& path, std::string_view text) {
  if (!beneath_folder.empty()) {
    // The folder opened beneath, then both names in it alone: a link put in place of the file is
    // replaced, never followed.
    auto place = beneath(path);
    if (!place) return std::unexpected(place.error());
    auto parent = base::open_beneath(place->folder.get(), place->relative.parent_path().c_str(),
                                     O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!parent) return std::unexpected(open_error(parent.error(), path));
    const std::string name = place->relative.filename().string();
    mode_t mode = 0644;
    struct stat info {};
    if (::fstatat(parent->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(info.st_mode)) return std::unexpected(outside(path));
      mode = info.st_mode & 07777;
    }
    const std::string temporary = temporary_name(path);
    auto fd = base::open_beneath(parent->get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 0600);
    if (!fd) return std::unexpected(base::os_error_numbered(fd.error()));
    int error = 0;
    if (!base::write_all(fd->get(), text) || ::fchmod(fd->get(), mode) != 0) error = errno;
    fd->reset();
    if (error == 0 && ::renameat(parent->get(), temporary.c_str(), parent->get(), name.c_str()) != 0) error = errno;
    if (error != 0) {
      ::unlinkat(parent->get(), temporary.c_str(), 0);
      return std::unexpected(base::os_error_numbered(error));
    }
    return {};
  }
  mode_t mode = 0644;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;
  const std::filesystem::path temporary = path.parent_path() / temporary_name(path);
  base::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(base::os_error_numbered(errno));
  int error = 0;
  if (!base::write_all(fd.get(), text) || ::fchmod(fd.get(), mode) != 0) error = errno;
  fd.reset();
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(base::os_error_numbered(error));
  }
  return {};
}

BeneathFolder::BeneathFolder(std::filesystem::path folder) : previous_(std::exchange(beneath_folder, std::move(folder))) {}

BeneathFolder::~BeneathFolder() { beneath_folder = std::move(previous_); }

}  // namespace kestrune::commands::edit_tools
