#include "tx_git/text_rules.h"

#include <cstdio>
#include <limits>

#include "base/dates.h"
#include "base/text_lines.h"

namespace tx_git {
namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

template <class N>
std::optional<N> read_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  N value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const N digit = static_cast<N>(c - '0');
    if (value > (std::numeric_limits<N>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::vector<std::string_view> output_lines(std::string_view text) { return kestrune::base::split_lines(text); }

std::vector<std::string_view> nul_records(std::string_view output) {
  std::vector<std::string_view> records;
  while (!output.empty()) {
    const std::size_t at = output.find('\0');
    records.push_back(output.substr(0, at));
    if (at == std::string_view::npos) break;
    output.remove_prefix(at + 1);
  }
  return records;
}

std::vector<std::string_view> split_fields(std::string_view line, std::size_t max_fields, char separator) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < max_fields) {
    const std::size_t at = line.find(separator);
    if (at == std::string_view::npos) break;
    fields.push_back(line.substr(0, at));
    line.remove_prefix(at + 1);
  }
  fields.push_back(line);
  return fields;
}

std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_space(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !is_space(text[pos])) ++pos;
    if (pos > start) pieces.push_back(text.substr(start, pos - start));
  }
  return pieces;
}

std::optional<std::uint32_t> read_u32_strict(std::string_view text) { return read_unsigned<std::uint32_t>(text); }
std::optional<std::uint64_t> read_u64_strict(std::string_view text) { return read_unsigned<std::uint64_t>(text); }
std::uint32_t read_u32(std::string_view text) { return read_u32_strict(text).value_or(0); }
std::uint64_t read_u64(std::string_view text) { return read_u64_strict(text).value_or(0); }

std::string utc_minute_text(std::uint64_t unix_seconds) {
  const auto days = static_cast<std::int64_t>(unix_seconds / 86400);
  const auto of_day = unix_seconds % 86400;
  const auto date = kestrune::base::civil_from_days(days);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02uZ", static_cast<long long>(date.year), date.month,
                date.day, static_cast<unsigned>(of_day / 3600), static_cast<unsigned>(of_day % 3600 / 60));
  return text;
}

}  // namespace tx_git
