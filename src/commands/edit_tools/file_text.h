#pragma once
// Reading a file as UTF-8 text and replacing a file's content so that a failed write leaves the
// old file whole.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::commands::edit_tools {

// The whole file; fails with the system's error text, or "stream did not contain valid UTF-8".
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path);

// Writes a temporary file beside `path` and renames it over, keeping the old file's permission
// bits. Fails with the system's error text; the temporary file is then removed.
std::expected<void, std::string> replace_file_text(const std::filesystem::path& path, std::string_view text);

// While one lives, the two functions above on its thread open their paths beneath `folder` (a
// sandbox's host folder, a real path; the paths real paths inside it) with openat2 and
// RESOLVE_BENEATH, so a link the sandbox swapped in after the check cannot lead out of it: such a
// path fails with "Path '{path}' is outside allowed directories".
class BeneathFolder {
 public:
  explicit BeneathFolder(std::filesystem::path folder);
  ~BeneathFolder();
  BeneathFolder(const BeneathFolder&) = delete;
  BeneathFolder& operator=(const BeneathFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace kestrune::commands::edit_tools
