#include "tool_file_ops/beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/base64.h"
#include "base/fd_writes.h"
#include "base/open_beneath.h"
#include "base/os_errors.h"
#include "base/utf8.h"
#include "file_content.h"

namespace tool_file_ops {
namespace fs = std::filesystem;
using kestrune::base::os_error_text;
using kestrune::base::UniqueFd;
using tool_error::ToolError;

namespace {

ToolError outside(const fs::path& path) {
  return ToolError::permission_denied("Path '" + display_text(path) + "' is outside allowed directories");
}

// A refusal for a path that leads out (EXDEV; ELOOP when a folder step became a link), else
// `other` with the errno text.
ToolError open_error(int error, const fs::path& path, std::string_view other) {
  if (error == EXDEV || error == ELOOP) return outside(path);
  if (error == ENOENT || error == ENOTDIR) return ToolError::not_found(display_text(path));
  return ToolError::internal(std::string(other) + os_error_text(error));
}

// `path` relative to `root`: "." for the root itself; empty when it is not inside.
fs::path relative_to(const fs::path& root, const fs::path& path) {
  if (path == root) return ".";
  const fs::path relative = path.lexically_relative(root);
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return {};
  return relative;
}

std::expected<std::string, int> read_all(int fd) {
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

// The folder `relative` beneath `root`, one name at a time, each step a real folder (no link:
// the policy resolved the folders' links, so one there now was put in after the check). With
// `create`, missing folders are made on the way.
std::expected<UniqueFd, int> walk_folders(int root, const fs::path& relative, bool create) {
  auto current = open_beneath(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!current) return current;
  for (const auto& part : relative) {
    if (part.empty() || part == ".") continue;
    auto next = open_beneath(current->get(), part, O_PATH | O_DIRECTORY | O_CLOEXEC, 0, RESOLVE_NO_SYMLINKS);
    if (!next && next.error() == ENOENT && create) {
      if (::mkdirat(current->get(), part.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(errno);
      next = open_beneath(current->get(), part, O_PATH | O_DIRECTORY | O_CLOEXEC, 0, RESOLVE_NO_SYMLINKS);
    }
    if (!next) return next;
    current = std::move(next);
  }
  return current;
}

std::mutex gap_mutex;
std::function<void()>& gap_hook() {
  static std::function<void()> hook;
  return hook;
}

void run_gap_hook() {
  std::function<void()> hook;
  {
    std::lock_guard lock(gap_mutex);
    hook = gap_hook();
  }
  if (hook) hook();
}

bool hidden(std::string_view name) { return name.starts_with('.'); }

// The listing's walk on descriptors: system order, depth first, links not followed, each folder
// opened by its name in its parent with O_NOFOLLOW, so a link put in meanwhile is not entered.
void list_folder(int folder, const fs::path& prefix, std::size_t depth, std::size_t max_depth, const ListInput& input,
                 const std::optional<kestrune::base::GlobPattern>& pattern, ListOutput& output, bool& stop) {
  const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) {
    stop = errno != EACCES;
    return;
  }
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    stop = true;
    return;
  }
  while (!stop) {
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (!item) {
      if (errno != 0) stop = true;
      break;
    }
    const std::string_view raw = item->d_name;
    if (raw == "." || raw == "..") continue;
    struct stat own {};
    const bool known = ::fstatat(folder, item->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0;
    const bool is_link = known && S_ISLNK(own.st_mode);
    const bool is_dir = known && S_ISDIR(own.st_mode);
    if (!input.include_hidden && hidden(raw)) continue;
    const fs::path relative = prefix / item->d_name;
    const std::string name = display_text(fs::path(item->d_name));
    if (!pattern || pattern->matches(name)) {
      ListEntry listed;
      listed.name = name;
      listed.is_file = !is_link && known && S_ISREG(own.st_mode);
      listed.is_dir = is_dir;
      listed.path = display_text(relative);
      listed.size = known ? static_cast<std::uint64_t>(own.st_size) : 0;
      output.entries.push_back(std::move(listed));
    }
    if (is_dir && depth < max_depth) {
      const int child = ::openat(folder, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) {
        if (errno != EACCES && errno != ELOOP && errno != ENOTDIR) stop = true;
        continue;
      }
      list_folder(child, relative, depth + 1, max_depth, input, pattern, output, stop);
      ::close(child);
    }
  }
  ::closedir(dir);
}

}  // namespace

void set_beneath_gap_hook(std::function<void()> hook) {
  std::lock_guard lock(gap_mutex);
  gap_hook() = std::move(hook);
}

tool_error::ToolResult<UniqueFd> open_beneath_root(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ToolError::internal("Failed to open folder: " + os_error_text(errno)));
  return UniqueFd(fd);
}

std::expected<UniqueFd, int> open_beneath(int root, const fs::path& relative, int flags, mode_t mode,
                                          unsigned long long resolve) {
  return kestrune::base::open_beneath(root, relative.c_str(), flags, mode, resolve);
}

tool_error::ToolResult<FileOpsOutput> run_read_beneath(const fs::path& root, const fs::path& path,
                                                       const ReadInput& input) {
  const fs::path relative = relative_to(root, path);
  if (relative.empty()) return std::unexpected(outside(path));
  auto base = open_beneath_root(root);
  if (!base) return std::unexpected(base.error());
  run_gap_hook();
  // O_NONBLOCK: a FIFO must not hang the open; it is refused below as no file.
  auto fd = open_beneath(base->get(), relative, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (!fd) return std::unexpected(open_error(fd.error(), path, "Failed to open file: "));
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0)
    return std::unexpected(ToolError::internal("Failed to get metadata: " + os_error_text(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(ToolError::invalid_input("Path is not a file"));
  const auto length = static_cast<std::uint64_t>(info.st_size);
  if (auto fits = detail::check_read_size(length, input.max_size); !fits) return std::unexpected(fits.error());
  auto bytes = read_all(fd->get());
  if (!bytes) return std::unexpected(ToolError::internal("Failed to read file: " + os_error_text(bytes.error())));
  return detail::read_output(path, std::move(*bytes), input.binary);
}

tool_error::ToolResult<FileOpsOutput> run_write_beneath(const fs::path& root, const fs::path& path,
                                                        const WriteInput& input) {
  auto written = detail::write_data(input);
  if (!written) return std::unexpected(written.error());
  const std::string data = std::move(*written);
  // A link inside is written through to its target (the policy checked both); the target's folder
  // is then opened beneath the root, and the file is named in it alone.
  auto linked = link_target(path);
  if (!linked) return std::unexpected(ToolError::internal("Failed to open file for writing: " + linked.error()));
  const fs::path target = *linked;
  const fs::path relative = relative_to(root, target);
  if (relative.empty() || relative == "." || !target.has_filename()) return std::unexpected(outside(path));
  auto base = open_beneath_root(root);
  if (!base) return std::unexpected(base.error());
  run_gap_hook();
  const bool create = input.create_dirs && target == path;
  auto folder = walk_folders(base->get(), relative.parent_path(), create);
  if (!folder) {
    if (folder.error() == EXDEV || folder.error() == ELOOP) return std::unexpected(outside(path));
    const char* what = create ? "Failed to create directories: " : "Failed to open file for writing: ";
    return std::unexpected(ToolError::internal(what + os_error_text(folder.error())));
  }
  const fs::path name = target.filename();
  struct stat existing {};
  const bool exists = ::fstatat(folder->get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(existing.st_mode))
    return std::unexpected(ToolError::internal("Failed to open file for writing: " + os_error_text(EISDIR)));
  // The target was no link when checked; one there now was put in since.
  if (exists && S_ISLNK(existing.st_mode)) return std::unexpected(outside(path));

  // A new file beside the target, created with mode 0666 before the umask like any new file.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  UniqueFd fd;
  std::string temporary;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    std::ostringstream candidate;
    candidate << '.' << name.native() << ".tmp-" << std::hex << random();
    auto made = open_beneath(folder->get(), candidate.str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             0666);
    if (made) {
      fd = std::move(*made);
      temporary = candidate.str();
    } else if (made.error() != EEXIST) {
      return std::unexpected(ToolError::internal("Failed to open file for writing: " + os_error_text(made.error())));
    }
  }
  if (!fd) return std::unexpected(ToolError::internal("Failed to open file for writing: " + os_error_text(EEXIST)));
  auto fail = [&](int code) {
    ::unlinkat(folder->get(), temporary.c_str(), 0);
    return std::unexpected(ToolError::internal("Failed to write file: " + os_error_text(code)));
  };
  if (exists && S_ISREG(existing.st_mode)) {
    // The new file keeps the old one's permissions, and with append its content first.
    ::fchmod(fd.get(), existing.st_mode & 07777);
    if (input.append) {
      auto old_fd = open_beneath(folder->get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (!old_fd) return fail(old_fd.error());
      auto old = read_all(old_fd->get());
      if (!old) return fail(old.error());
      if (!kestrune::base::write_all(fd.get(), *old)) return fail(errno);
    }
  }
  if (!kestrune::base::write_all(fd.get(), data)) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  fd.reset();
  // Both names in the one folder: a link put in place of the target is replaced, never followed.
  if (::renameat(folder->get(), temporary.c_str(), folder->get(), name.c_str()) != 0) return fail(errno);
  return WriteOutput{.path = display_text(path), .bytes_written = data.size()};
}

tool_error::ToolResult<FileOpsOutput> run_list_beneath(const fs::path& root, const fs::path& path,
                                                       const ListInput& input) {
  const fs::path relative = relative_to(root, path);
  if (relative.empty()) return std::unexpected(outside(path));
  auto base = open_beneath_root(root);
  if (!base) return std::unexpected(base.error());
  run_gap_hook();
  // O_PATH: an unreadable folder lists as empty, as the walk skips what it may not read.
  auto fd = open_beneath(base->get(), relative, O_PATH | O_CLOEXEC);
  if (!fd) {
    if (fd.error() == EXDEV || fd.error() == ELOOP) return std::unexpected(outside(path));
    return std::unexpected(ToolError::not_found(display_text(path)));
  }
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::unexpected(ToolError::invalid_input("Path is not a directory"));
  std::optional<kestrune::base::GlobPattern> pattern;
  if (input.pattern) {
    auto glob = kestrune::base::GlobPattern::compile(*input.pattern, kestrune::base::GlobSyntax::Toolkit);
    if (!glob) return std::unexpected(ToolError::invalid_input("Invalid glob pattern: " + glob.error()));
    pattern = std::move(*glob);
  }
  const std::size_t max_depth = input.recursive ? std::max<std::size_t>(input.max_depth, 1) : 1;
  ListOutput output;
  output.path = display_text(path);
  bool stop = false;
  list_folder(fd->get(), {}, 1, max_depth, input, pattern, output, stop);
  output.total_count = output.entries.size();
  return output;
}

tool_error::ToolResult<FileOpsOutput> run_mkdir_beneath(const fs::path& root, const fs::path& path,
                                                        const MkdirInput& input) {
  const fs::path relative = relative_to(root, path);
  if (relative.empty()) return std::unexpected(outside(path));
  auto base = open_beneath_root(root);
  if (!base) return std::unexpected(base.error());
  run_gap_hook();
  const bool existed = open_beneath(base->get(), relative, O_PATH | O_CLOEXEC).has_value();
  auto parent = walk_folders(base->get(), relative.parent_path(), input.recursive);
  int error = parent ? 0 : parent.error();
  if (relative == "." && !input.recursive) error = EEXIST;
  if (parent && relative != "." && ::mkdirat(parent->get(), relative.filename().c_str(), 0777) != 0) {
    error = errno;
    // Like create_directories, an existing folder is no failure with recursive, anything else is
    // no folder.
    if (error == EEXIST && input.recursive) {
      const bool folder = open_beneath(parent->get(), relative.filename(), O_PATH | O_DIRECTORY | O_CLOEXEC).has_value();
      error = folder ? 0 : ENOTDIR;
    }
  }
  if (error == EXDEV || error == ELOOP) return std::unexpected(outside(path));
  if (error != 0) return std::unexpected(ToolError::internal("Failed to create directory: " + os_error_text(error)));
  return MkdirOutput{.path = display_text(path), .created = !existed};
}

}  // namespace tool_file_ops
