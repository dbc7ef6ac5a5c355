#pragma once
// The words a shell command prints, each ended by a NUL (`printf '%s\0' WORDS`): how a test asks
// bash itself what it makes of a line.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::testing {

// `command` run by the system's shell; nothing when it fails or its output does not end in a NUL.
inline std::optional<std::vector<std::string>> printed_words(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  std::vector<std::string> words;
  for (std::size_t at = 0; at < out.size();) {
    const auto end = out.find('\0', at);
    if (end == std::string::npos) return std::nullopt;
    words.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

}  // namespace kestrune::testing
