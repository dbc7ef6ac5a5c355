#include "tools/join_lines.h"

#include <algorithm>
#include <vector>

namespace kestrune::commands::agent::utilities {
namespace {

std::vector<std::string_view> split_at_line_feeds(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string join_lines(std::string_view text, std::uint64_t start, std::optional<std::uint64_t> count,
                       bool line_numbers) {
  if (start == 0) return {};
  const auto lines = split_at_line_feeds(text);
  const std::uint64_t total = lines.size();
  const std::uint64_t first = std::min(start - 1, total);
  // Compared as a remainder so that a huge count cannot overflow first + count.
  const std::uint64_t end = count ? first + std::min(*count, total - first) : total;
  const std::size_t width = std::to_string(end).size();
  std::string out;
  for (std::uint64_t i = first; i < end; ++i) {
    if (i > first) out += '\n';
    if (line_numbers) {
      const auto number = std::to_string(i + 1);
      out.append(width - std::min(width, number.size()), ' ');
      out += number;
      out += " | ";
    }
    out += lines[i];
  }
  return out;
}

}  // namespace kestrune::commands::agent::utilities
