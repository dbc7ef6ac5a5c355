#include "base/text_lines.h"

namespace kestrune::base {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> split_lines_trim_cr(std::string_view text) {
  auto lines = split_lines(text);
  if (!text.ends_with('\n') && !lines.empty() && lines.back().ends_with('\r')) lines.back().remove_suffix(1);
  return lines;
}

}  // namespace kestrune::base
