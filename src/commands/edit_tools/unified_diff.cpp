#include "commands/edit_tools/unified_diff.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

#include "base/text_lines.h"
#include "commands/edit_tools/file_text.h"

namespace kestrune::commands::edit_tools {
namespace {

enum class Kind : char { context = ' ', added = '+', removed = '-' };
struct Entry {
  Kind kind;
  std::string_view line;
};

using Lines = std::vector<std::string_view>;

// Distance from `from` to the first line at or after it equal to `line`, or none.
std::optional<std::size_t> distance_to(const Lines& lines, std::size_t from, std::string_view line) {
  for (std::size_t k = from; k < lines.size(); ++k)
    if (lines[k] == line) return k - from;
  return std::nullopt;
}

// A greedy look-ahead script: cheap, and one hunk reads well for the small edits it serves.
std::vector<Entry> edit_script(const Lines& old_lines, const Lines& new_lines) {
  std::vector<Entry> script;
  script.reserve(std::max(old_lines.size(), new_lines.size()));
  std::size_t i = 0, j = 0;
  while (i < old_lines.size() || j < new_lines.size()) {
    if (i < old_lines.size() && j < new_lines.size()) {
      if (old_lines[i] == new_lines[j]) {
        script.push_back({Kind::context, old_lines[i++]});
        ++j;
        continue;
      }
      const auto a = distance_to(new_lines, j, old_lines[i]);
      const auto b = distance_to(old_lines, i, new_lines[j]);
      if (!a && !b) {
        script.push_back({Kind::removed, old_lines[i++]});
        script.push_back({Kind::added, new_lines[j++]});
      } else if (a && !b) {
        script.push_back({Kind::added, new_lines[j++]});
      } else if (!a && b) {
        script.push_back({Kind::removed, old_lines[i++]});
      } else if (*b <= *a) {
        script.push_back({Kind::removed, old_lines[i++]});
      } else {
        script.push_back({Kind::added, new_lines[j++]});
      }
    } else if (j < new_lines.size()) {
      script.push_back({Kind::added, new_lines[j++]});
    } else {
      script.push_back({Kind::removed, old_lines[i++]});
    }
  }
  return script;
}

}  // namespace

std::string unified_diff(std::string_view path, std::string_view old_text, std::string_view new_text,
                         std::size_t context_lines) {
  const Lines old_lines = base::split_lines(old_text);
  const Lines new_lines = base::split_lines(new_text);
  const auto script = edit_script(old_lines, new_lines);
  std::size_t first = script.size(), last = 0;
  for (std::size_t k = 0; k < script.size(); ++k) {
    if (script[k].kind == Kind::context) continue;
    if (first == script.size()) first = k;
    last = k;
  }
  if (first == script.size()) return "No differences found.";
  const std::size_t begin = first > context_lines ? first - context_lines : 0;
  const std::size_t end = std::min(script.size(), last + 1 + context_lines);
  std::size_t old_start = 1, new_start = 1, old_count = 0, new_count = 0;
  for (std::size_t k = 0; k < begin; ++k) {
    old_start += script[k].kind != Kind::added;
    new_start += script[k].kind != Kind::removed;
  }
  std::size_t body_size = 0;
  for (std::size_t k = begin; k < end; ++k) {
    old_count += script[k].kind != Kind::added;
    new_count += script[k].kind != Kind::removed;
    body_size += script[k].line.size() + 2;
  }
  std::string out;
  out.reserve(body_size + 2 * path.size() + 64);
  out.append("--- a/").append(path).append("\n+++ b/").append(path).append("\n");
  out.append("@@ -" + std::to_string(old_start) + "," + std::to_string(old_count) + " +" + std::to_string(new_start) +
             "," + std::to_string(new_count) + " @@\n");
  for (std::size_t k = begin; k < end; ++k) {
    out.push_back(static_cast<char>(script[k].kind));
    out.append(script[k].line);
    out.push_back('\n');
  }
  return out;
}

std::string preview_file_diff(std::string_view path, std::string_view proposed) {
  const std::string current = read_text_file(std::filesystem::path(std::string(path))).value_or("");
  return unified_diff(path, current, proposed, 3);
}

IndentInfo detect_indentation(std::string_view text, std::size_t max_lines) {
  IndentInfo info;
  info.line_endings = text.find("\r\n") != std::string_view::npos ? "crlf" : "lf";
  std::size_t tab_lines = 0, space_lines = 0, width_gcd = 0;
  const auto lines = base::split_lines(text);
  for (std::size_t k = 0; k < lines.size() && k < max_lines; ++k) {
    const std::string_view line = lines[k];
    if (line.empty()) continue;
    const std::size_t indent_end = line.find_first_not_of(" \t\v\f\r");
    const std::string_view indent = line.substr(0, indent_end == std::string_view::npos ? line.size() : indent_end);
    if (indent.empty()) continue;
    if (indent.find('\t') != std::string_view::npos) {
      ++tab_lines;
    } else {
      ++space_lines;
      width_gcd = std::gcd(width_gcd, indent.size());
    }
  }
  info.style = tab_lines && !space_lines ? "tabs" : tab_lines && space_lines ? "mixed" : "spaces";
  info.size = space_lines ? width_gcd : tab_lines ? 1 : 4;
  return info;
}

}  // namespace kestrune::commands::edit_tools
