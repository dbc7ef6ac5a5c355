/*
 * Gives a test a scratch folder, which it fills through small helpers and searches with the real
 * tool, the folder being the sole allowed path. The folder is named by process id and deleted by
 * the destructor, so two fixtures must not be alive at once in one process.
 */
#pragma once
// A folder of the case's own with small helpers to fill it and search it.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tool_code_search/code_search.h"

namespace tool_code_search {

class SearchFixture {
 public:
  SearchFixture() {
    // Resolved first, so a temporary folder reached through a link does not make result paths
    // differ from root().
    root_ = std::filesystem::canonical(std::filesystem::temp_directory_path()) /
            ("code-search-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
  }
  ~SearchFixture() { std::filesystem::remove_all(root_); }

  void file(const std::string& relative, std::string_view content) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }
  const std::filesystem::path& root() const { return root_; }

  // An empty path means the whole folder.
  tool_error::ToolResult<CodeSearchOutput> search(CodeSearchInput input) const {
    if (input.path.empty()) input.path = root_.string();
    return CodeSearchTool::execute({.allowed_paths = {root_.string()}}, input);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace tool_code_search
