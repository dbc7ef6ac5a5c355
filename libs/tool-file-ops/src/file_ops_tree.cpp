#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/real_path.h"
#include "tool_file_ops/file_ops.h"

namespace tool_file_ops {
namespace fs = std::filesystem;
using tool_error::ToolError;

namespace {

bool exists_following(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::status(path, error));
}

// Contents and permission bits; an existing target is replaced.
bool copy_one(const fs::path& from, const fs::path& to, std::error_code& error) {
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
}

bool hidden(const fs::path& path) { return path.filename().native().starts_with('.'); }

}  // namespace

tool_error::ToolResult<FileOpsOutput> run_copy(const fs::path& source, const fs::path& destination,
                                               const CopyInput& input) {
  std::error_code error;
  const auto status = fs::status(source, error);
  if (error || !fs::exists(status)) return std::unexpected(ToolError::not_found(display_text(source)));
  if (exists_following(destination) && !input.overwrite)
    return std::unexpected(ToolError::invalid_input("Destination already exists: " + display_text(destination)));
  CopyOutput output;
  output.source = display_text(source);
  output.destination = display_text(destination);
  if (!fs::is_directory(status)) {
    if (!copy_one(source, destination, error))
      return std::unexpected(ToolError::internal("Copy failed: " + error.message()));
    output.files_copied = 1;
    return output;
  }
  if (!input.recursive)
    return std::unexpected(ToolError::invalid_input("Source is a directory, use recursive: true"));
  // A copy into the tree it copies would walk its own output without end.
  if (kestrune::base::path_inside(destination, source))
    return std::unexpected(ToolError::invalid_input("Destination is inside the source: " + display_text(destination)));
  fs::create_directories(destination, error);
  if (error) return std::unexpected(ToolError::internal("Failed to create directory: " + error.message()));
  fs::recursive_directory_iterator walk(source, error), end;
  if (error) return std::unexpected(ToolError::internal("Walk error: " + error.message()));
  for (; walk != end; walk.increment(error)) {
    if (error) return std::unexpected(ToolError::internal("Walk error: " + error.message()));
    const fs::path relative = walk->path().lexically_relative(source);
    if (relative.empty()) return std::unexpected(ToolError::internal("Path error: prefix not found"));
    const fs::path target = destination / relative;
    if (walk->is_directory(error) && !walk->is_symlink(error)) {
      fs::create_directories(target, error);
      if (error) return std::unexpected(ToolError::internal("Failed to create dir: " + error.message()));
    } else {
      // A link is copied as a link: following it could bring in a file from outside the roots.
      if (walk->is_symlink(error)) {
        fs::remove(target, error);
        fs::copy_symlink(walk->path(), target, error);
      } else {
        copy_one(walk->path(), target, error);
      }
      if (error) return std::unexpected(ToolError::internal("Copy failed: " + error.message()));
      ++output.files_copied;
    }
  }
  if (error) return std::unexpected(ToolError::internal("Walk error: " + error.message()));
  return output;
}

tool_error::ToolResult<FileOpsOutput> run_move(const fs::path& source, const fs::path& destination,
                                               const MoveInput& input) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(source, error))) return std::unexpected(ToolError::not_found(display_text(source)));
  if (exists_following(destination) && !input.overwrite)
    return std::unexpected(ToolError::invalid_input("Destination already exists: " + display_text(destination)));
  fs::rename(source, destination, error);
  if (error == std::errc::cross_device_link) {
    // Another file system: copy everything (links as links), then remove the source.
    error.clear();
    fs::copy(source, destination,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing, error);
    if (!error) fs::remove_all(source, error);
  }
  if (error) return std::unexpected(ToolError::internal("Move failed: " + error.message()));
  return MoveOutput{.source = display_text(source), .destination = display_text(destination)};
}

tool_error::ToolResult<FileOpsOutput> run_delete(const fs::path& path, const DeleteInput& input) {
  std::error_code error;
  const auto status = fs::status(path, error);
  if (error || !fs::exists(status)) return std::unexpected(ToolError::not_found(display_text(path)));
  DeleteOutput output;
  output.path = display_text(path);
  const bool link = fs::is_symlink(fs::symlink_status(path, error));
  if (fs::is_directory(status) && !link) {
    if (!input.recursive) return std::unexpected(ToolError::invalid_input("Path is a directory, use recursive: true"));
    output.items_deleted = 1;  // the directory itself
    fs::recursive_directory_iterator walk(path, error), end;
    for (; !error && walk != end; walk.increment(error)) ++output.items_deleted;
    if (error) ++output.items_deleted;  // a failing item counts as well
    error.clear();
    fs::remove_all(path, error);
  } else {
    // A link goes as a link; its target stays.
    fs::remove(path, error);
    output.items_deleted = 1;
  }
  if (error) return std::unexpected(ToolError::internal("Delete failed: " + error.message()));
  return output;
}

tool_error::ToolResult<FileOpsOutput> run_list(const fs::path& path, const ListInput& input) {
  std::error_code error;
  const auto status = fs::status(path, error);
  if (error || !fs::exists(status)) return std::unexpected(ToolError::not_found(display_text(path)));
  if (!fs::is_directory(status)) return std::unexpected(ToolError::invalid_input("Path is not a directory"));
  std::optional<kestrune::base::GlobPattern> pattern;
  if (input.pattern) {
    auto glob = kestrune::base::GlobPattern::compile(*input.pattern, kestrune::base::GlobSyntax::Toolkit);
    if (!glob) return std::unexpected(ToolError::invalid_input("Invalid glob pattern: " + glob.error()));
    pattern = std::move(*glob);
  }
  const std::size_t max_depth = input.recursive ? std::max<std::size_t>(input.max_depth, 1) : 1;
  ListOutput output;
  output.path = display_text(path);
  fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error), end;
  for (; !error && walk != end; walk.increment(error)) {
    const fs::directory_entry& entry = *walk;
    const std::size_t depth = static_cast<std::size_t>(walk.depth()) + 1;
    std::error_code ignored;
    const bool is_link = entry.is_symlink(ignored);
    const bool is_dir = !is_link && entry.is_directory(ignored);
    if (!input.include_hidden && hidden(entry.path())) {
      if (is_dir) walk.disable_recursion_pending();
      continue;
    }
    if (is_dir && depth >= max_depth) walk.disable_recursion_pending();
    const std::string name = display_text(entry.path().filename());
    if (pattern && !pattern->matches(name)) continue;
    ListEntry listed;
    listed.name = name;
    listed.is_file = !is_link && entry.is_regular_file(ignored);
    listed.is_dir = is_dir;
    const fs::path relative = entry.path().lexically_relative(path);
    listed.path = display_text(relative.empty() ? entry.path() : relative);
    struct stat own {};
    listed.size = ::lstat(entry.path().c_str(), &own) == 0 ? static_cast<std::uint64_t>(own.st_size) : 0;
    output.entries.push_back(std::move(listed));
  }
  output.total_count = output.entries.size();
  return output;
}

}  // namespace tool_file_ops
