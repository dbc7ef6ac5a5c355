#pragma once
// replace_lines' operation: replace a numbered range of lines, re-indented to sit where the old
// lines were, and answer with the diff.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune::commands::edit_tools {

struct ReplaceLinesOutcome {
  std::string diff;
  std::string message;
  bool success = false;
};

// Lines count from 1; the range includes both ends.
ReplaceLinesOutcome replace_line_range(std::string_view path, std::size_t start_line, std::size_t end_line,
                                       std::string_view new_content, bool auto_indent);

// `content` moved to `target` indentation, its inner indentation kept; blank lines emptied.
std::string reindent_block(std::string_view content, std::string_view target);

}  // namespace kestrune::commands::edit_tools
