#pragma once
// Small text builders for output read by a model or shown in a report.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::base {

// Each line prefixed with its 1-based number (first_index + position + 1), right-aligned to
// `width` (wider numbers are written in full), then " | ", then the line unchanged.
std::vector<std::string> number_lines(std::span<const std::string_view> lines, std::size_t first_index,
                                      std::size_t width);
std::vector<std::string> number_lines(std::span<const std::string> lines, std::size_t first_index,
                                      std::size_t width);

// Each item as "  - " followed by the item unchanged.
std::vector<std::string> bullet_lines(std::span<const std::string> items);

}  // namespace kestrune::base
