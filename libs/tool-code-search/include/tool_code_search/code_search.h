#pragma once
// Searches the text files under a folder (or one file) for a regular expression, line by line.
// `code_search_prepare` compiles the pattern; `code_search` walks and matches. Every file opened
// lies inside the policy's roots and matches no protected pattern.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tool_error/tool_error.h"
#include "tool_file_ops/file_ops.h"
#include "tool_file_ops/path_policy.h"

namespace re2 {
class RE2;
}

namespace tool_code_search {

struct CodeSearchInput {
  std::string pattern;
  std::string path;
  std::vector<std::string> extensions;  // without the dot; empty: every file
  std::vector<std::string> include_globs;
  std::vector<std::string> exclude_globs;
  std::size_t max_results = 100;
  std::size_t context_before = 0;
  std::size_t context_after = 0;
  bool respect_gitignore = true;
  bool include_hidden = false;
  bool case_insensitive = false;
  bool files_with_matches = false;
  bool whole_word = false;
  bool count_only = false;
};

struct SearchMatch {
  std::string file;  // relative to the search path; empty when the search path is the file
  std::uint64_t line_number = 0;
  std::uint64_t column = 0;  // 1-based byte offset
  std::string line;
  std::string matched_text;
  std::vector<std::string> context_before;
  std::vector<std::string> context_after;
};

struct CodeSearchOutput {
  std::string pattern;
  std::string path;
  std::vector<SearchMatch> matches;
  std::vector<std::string> files;
  std::uint64_t total_matches = 0;
  std::uint64_t files_matched = 0;
  std::uint64_t files_searched = 0;
  bool truncated = false;
};

struct PreparedSearch {
  CodeSearchInput input;
  std::shared_ptr<const re2::RE2> regex;
  // The same pattern over many lines at once; none when a block's ends could change its answer.
  std::shared_ptr<const re2::RE2> chunk_filter;
};

// "Invalid regex pattern: {}" (invalid input).
tool_error::ToolResult<PreparedSearch> code_search_prepare(const CodeSearchInput& input);

// "Search path does not exist: {}" (not found), "Failed to build type matcher: {}" (internal),
// and the policy's refusal of the search path.
tool_error::ToolResult<CodeSearchOutput> code_search(const PreparedSearch& search,
                                                     const tool_file_ops::PathPolicy& policy);

nlohmann::ordered_json to_json(const CodeSearchOutput& output);

class CodeSearchTool {
 public:
  // A fresh policy from the configuration, then prepare and search.
  static tool_error::ToolResult<CodeSearchOutput> execute(const tool_file_ops::FileOpsConfig& config,
                                                          const CodeSearchInput& input);
};

}  // namespace tool_code_search
