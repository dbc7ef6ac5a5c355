#include "tools/join_lines.h"

#include <algorithm>
#include <span>
#include <vector>

#include "base/formatting.h"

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
  const std::span<const std::string_view> shown(lines.data() + first, end - first);
  std::string out;
  if (line_numbers) {
    const auto numbered = base::number_lines(shown, first, std::to_string(end).size());
    for (std::size_t i = 0; i < numbered.size(); ++i) out += (i ? "\n" : "") + numbered[i];
  } else {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (i) out += '\n';
      out += shown[i];
    }
  }
  return out;
}

}  // namespace kestrune::commands::agent::utilities
