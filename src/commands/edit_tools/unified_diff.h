#pragma once
// The one-hunk line diff that every edit answers with, and the indentation summary of a text.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune::commands::edit_tools {

// "--- a/{path}", "+++ b/{path}", one "@@" hunk spanning every change with `context_lines`
// around; "No differences found." when the lines are the same.
std::string unified_diff(std::string_view path, std::string_view old_text, std::string_view new_text,
                         std::size_t context_lines);

// The diff of the file's text (empty when unreadable) against `proposed`, with 3 context lines.
std::string preview_file_diff(std::string_view path, std::string_view proposed);

struct IndentInfo {
  std::string style;         // "tabs", "spaces" or "mixed"
  std::string line_endings;  // "crlf" or "lf"
  std::size_t size = 4;
  friend bool operator==(const IndentInfo&, const IndentInfo&) = default;
};
IndentInfo detect_indentation(std::string_view text, std::size_t max_lines);

}  // namespace kestrune::commands::edit_tools
