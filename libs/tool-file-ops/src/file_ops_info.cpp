#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>

#include "tool_file_ops/file_ops.h"

namespace tool_file_ops {
namespace fs = std::filesystem;
using tool_error::ToolError;

tool_error::ToolResult<FileOpsOutput> run_stat(const fs::path& path) {
  StatOutput output;
  output.path = display_text(path);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return output;
  struct statx birth {};
  output.exists = true;
  struct stat own {};
  output.is_symlink = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  output.is_file = S_ISREG(info.st_mode);
  output.is_dir = S_ISDIR(info.st_mode);
  output.size = static_cast<std::uint64_t>(info.st_size);
  output.readonly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  if (info.st_mtim.tv_sec >= 0) output.modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec);
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME) != 0 &&
      birth.stx_btime.tv_sec >= 0)
    output.created = static_cast<std::uint64_t>(birth.stx_btime.tv_sec);
  return output;
}

tool_error::ToolResult<FileOpsOutput> run_mkdir(const fs::path& path, const MkdirInput& input) {
  std::error_code error;
  const bool existed = fs::exists(fs::status(path, error));
  error.clear();
  if (input.recursive) {
    fs::create_directories(path, error);
  } else if (!fs::create_directory(path, error) && !error) {
    error = std::make_error_code(std::errc::file_exists);
  }
  if (error) return std::unexpected(ToolError::internal("Failed to create directory: " + error.message()));
  return MkdirOutput{.path = display_text(path), .created = !existed};
}

tool_error::ToolResult<FileOpsOutput> run_exists(const fs::path& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  return ExistsOutput{.path = display_text(path),
                      .exists = fs::exists(status),
                      .is_file = fs::is_regular_file(status),
                      .is_dir = fs::is_directory(status)};
}

}  // namespace tool_file_ops
