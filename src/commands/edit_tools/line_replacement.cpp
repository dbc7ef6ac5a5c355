#include "commands/edit_tools/line_replacement.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/fill.h"
#include "base/text_lines.h"
#include "commands/edit_tools/file_text.h"
#include "commands/edit_tools/unified_diff.h"
#include "knowledge/unicode_text.h"

namespace kestrune::commands::edit_tools {
namespace {

// Byte length of the leading white space and its count of characters.
struct Indent {
  std::size_t bytes = 0;
  std::size_t chars = 0;
  bool whole_line = false;
};
Indent leading_white_space(std::string_view line) {
  Indent indent;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t next = pos;
    if (!knowledge::is_white_space(knowledge::next_code_point(line, next))) break;
    pos = next;
    ++indent.chars;
  }
  indent.bytes = pos;
  indent.whole_line = pos == line.size();
  return indent;
}

// The first `chars` characters' byte length.
std::size_t bytes_of_chars(std::string_view line, std::size_t chars) {
  std::size_t pos = 0;
  for (std::size_t k = 0; k < chars && pos < line.size(); ++k) knowledge::next_code_point(line, pos);
  return pos;
}

}  // namespace

std::string reindent_block(std::string_view content, std::string_view target) {
  const auto lines = base::split_lines(content);
  std::optional<std::size_t> common;
  for (auto line : lines) {
    const Indent indent = leading_white_space(line);
    if (line.empty() || indent.whole_line) continue;
    common = std::min(common.value_or(indent.chars), indent.chars);
  }
  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k) out.push_back('\n');
    const std::string_view line = lines[k];
    if (line.empty() || leading_white_space(line).whole_line) continue;
    out.append(target).append(line.substr(bytes_of_chars(line, common.value_or(0))));
  }
  return out;
}

ReplaceLinesOutcome replace_line_range(std::string_view path, std::size_t start_line, std::size_t end_line,
                                       std::string_view new_content, bool auto_indent) {
  ReplaceLinesOutcome outcome;
  const std::filesystem::path file{std::string(path)};
  auto text = read_text_file(file);
  if (!text) {
    outcome.message = "Cannot read file: " + text.error();
    return outcome;
  }
  const auto lines = base::split_lines(*text);
  const std::size_t n = lines.size();
  if (start_line == 0 || start_line > n) {
    outcome.message = base::fill("start_line {} is out of range (file has {} lines)", start_line, n);
    return outcome;
  }
  if (end_line < start_line || end_line > n) {
    outcome.message =
        base::fill("end_line {} is out of range (start_line={}, file has {} lines)", end_line, start_line, n);
    return outcome;
  }
  std::string replacement(new_content);
  if (auto_indent && !new_content.empty()) {
    const std::string_view first = lines[start_line - 1];
    replacement = reindent_block(new_content, first.substr(0, leading_white_space(first).bytes));
  }
  const auto new_lines = base::split_lines(replacement);
  const std::string_view terminator = text->find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::string joined;
  joined.reserve(text->size() + replacement.size());
  bool first_line = true;
  auto add = [&](std::string_view line) {
    if (!first_line) joined.append(terminator);
    joined.append(line);
    first_line = false;
  };
  for (std::size_t k = 0; k + 1 < start_line; ++k) add(lines[k]);
  for (auto line : new_lines) add(line);
  for (std::size_t k = end_line; k < n; ++k) add(lines[k]);
  if (!text->empty() && text->back() == '\n' && (joined.empty() || joined.back() != '\n')) joined.append(terminator);
  outcome.diff = unified_diff(path, *text, joined, 5);
  if (auto written = replace_file_text(file, joined); !written) {
    outcome.message = "Generated diff but failed to write file: " + written.error();
    return outcome;
  }
  outcome.message = base::fill("Replaced lines {}-{} ({} lines) with {} lines in {}", start_line, end_line,
                               end_line - start_line + 1, new_lines.size(), path);
  outcome.success = true;
  return outcome;
}

}  // namespace kestrune::commands::edit_tools
