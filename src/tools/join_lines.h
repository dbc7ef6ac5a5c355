#pragma once
// A window of a text's lines, optionally numbered: what read_file shows of a file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::commands::agent::utilities {

// Lines end at "\n" (a "\r" just before it dropped); a final "\n" starts no further line. The
// window starts at line `start` (from 1; 0 gives an empty window) and holds `count` lines or the
// rest. Numbers are right-aligned to the digits of the window's last number, then " | ".
std::string join_lines(std::string_view text, std::uint64_t start, std::optional<std::uint64_t> count,
                       bool line_numbers);

}  // namespace kestrune::commands::agent::utilities
