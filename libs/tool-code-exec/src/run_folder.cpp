/*
 * Makes a uniquely named temporary folder and deletes it with its contents when the RunFolder is
 * destroyed.
 */
#include "tool_code_exec/run_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tool_code_exec {

std::expected<RunFolder, std::string> RunFolder::create() {
  std::error_code error;
  auto base = std::filesystem::temp_directory_path(error);
  if (error) return std::unexpected(error.message());
  std::string pattern = (base / "kestrune-code-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern afterwards holds the real path.
  if (!::mkdtemp(pattern.data())) return std::unexpected(std::string(std::strerror(errno)));
  return RunFolder(std::filesystem::path(pattern));
}

RunFolder::~RunFolder() {
  // An empty path_ stands for no folder to delete.
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tool_code_exec
