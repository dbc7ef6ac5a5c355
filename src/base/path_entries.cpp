#include "base/path_entries.h"

#include <array>

namespace kestrune::base {

bool is_notable_path_entry(std::string_view entry) {
  static constexpr std::array<std::string_view, 6> kSystemPrefixes = {
      "/usr/bin", "/usr/sbin", "/bin", "/sbin", "C:\\Windows\\system32", "C:\\Windows\\System32"};
  if (entry.empty()) return false;
  for (std::string_view prefix : kSystemPrefixes) {
    if (entry.starts_with(prefix)) return false;
  }
  return true;
}

std::vector<std::string> notable_path_entries(std::string_view path) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = path.find(':', start);
    const std::string_view entry = path.substr(start, colon == std::string_view::npos ? colon : colon - start);
    if (is_notable_path_entry(entry)) entries.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return entries;
}

}  // namespace kestrune::base
