#include "base/formatting.h"


namespace kestrune::base {
namespace {

template <class Line>
std::vector<std::string> number_each(std::span<const Line> lines, std::size_t first_index, std::size_t width) {
  std::vector<std::string> numbered;
  numbered.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string number = std::to_string(first_index + i + 1);
    std::string line(width > number.size() ? width - number.size() : 0, ' ');
    line += number;
    line += " | ";
    line += std::string_view(lines[i]);
    numbered.push_back(std::move(line));
  }
  return numbered;
}

}  // namespace

std::vector<std::string> number_lines(std::span<const std::string_view> lines, std::size_t first_index,
                                      std::size_t width) {
  return number_each(lines, first_index, width);
}

std::vector<std::string> number_lines(std::span<const std::string> lines, std::size_t first_index,
                                      std::size_t width) {
  return number_each(lines, first_index, width);
}

std::vector<std::string> bullet_lines(std::span<const std::string> items) {
  std::vector<std::string> bullets;
  bullets.reserve(items.size());
  for (const std::string& item : items) bullets.push_back("  - " + item);
  return bullets;
}

}  // namespace kestrune::base
