#pragma once
// One private folder per code run (mkdtemp, mode 0700) for its source and program, removed with
// everything in it when the run ends.

#include <expected>
#include <filesystem>
#include <string>

namespace tool_code_exec {

class RunFolder {
 public:
  // The error is the system's text.
  static std::expected<RunFolder, std::string> create();
  RunFolder(RunFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  RunFolder& operator=(RunFolder&&) = delete;
  ~RunFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit RunFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace tool_code_exec
