#pragma once
// Where the file tools may act: allowed roots (real paths) and protected glob patterns (the
// configured ones first, then the nine built-in key, credential and environment patterns); the
// program's own key folders (base/app_key_folders.h) are refused like a path outside the roots.
//
// A path is made absolute against the current folder, normalized lexically, and then located with
// symlinks resolved in its folders (its last component stays itself, so a link can be listed or
// removed as a link). The located path, and a link's target when the last component is a link,
// must lie inside a root and match no pattern; so no operation follows a link out of the roots.
// An empty allowed list allows nothing, and a path holding a NUL is never inside.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/glob.h"
#include "tool_error/tool_error.h"

namespace tool_file_ops {

std::span<const std::string_view> builtin_denied_patterns();

class PathPolicy {
 public:
  // Creates each allowed folder when missing, then takes its real path: "Invalid allowed path '{}':
  // {}"; a pattern that does not compile: "Invalid denied pattern '{}': {}" (invalid input).
  static tool_error::ToolResult<PathPolicy> create(const std::vector<std::string>& allowed_paths,
                                                   const std::vector<std::string>& denied_patterns);

  // "Path '{}' is outside allowed directories", "Path '{}' matches denied pattern '{}'"
  // (permission denied, naming the input text); "Failed to get cwd: {}" (internal).
  tool_error::ToolResult<std::filesystem::path> resolve_path(std::string_view text) const;

  const std::vector<std::filesystem::path>& roots() const { return roots_; }

  // The protected-pattern test alone, for a real path already known to lie in a root (a walk
  // from a resolved root that follows no links).
  tool_error::ToolResult<void> check_patterns(const std::filesystem::path& path, std::string_view input) const;
  tool_error::ToolResult<void> check_pattern_text(std::string_view path, std::string_view input) const;

 private:
  tool_error::ToolResult<void> check_root(const std::filesystem::path& path, std::string_view input) const;

  std::vector<std::filesystem::path> roots_;
  std::vector<kestrune::base::GlobPattern> denied_;
};

// The lexical form: "." dropped, ".." removes the last kept component (the root too), repeated and
// trailing "/" collapse. "/a/../.." gives an empty path.
std::filesystem::path normalize_lexically(std::string_view absolute);

// Where a link (or chain of links, dangling ones included) ends; the path itself when it is no link.
std::expected<std::filesystem::path, std::string> link_target(const std::filesystem::path& path);

// Path text with U+FFFD for bytes that are not UTF-8.
std::string display_text(const std::filesystem::path& path);

}  // namespace tool_file_ops
