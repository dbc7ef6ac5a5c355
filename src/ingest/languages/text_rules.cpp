/*
 * Cuts and measures source text for the front ends. truncate_lines relies on line_count to decide
 * whether to cut at all, so both must agree on what a line is.
 */
#include "ingest/languages/text_rules.h"

#include <vector>

namespace kestrune::ingest::languages {

std::uint64_t line_count(std::string_view text) {
  if (text.empty()) return 0;
  std::uint64_t newlines = 0;
  for (char c : text) newlines += c == '\n';
  // "a\nb" has one newline and two lines, while "a\nb\n" has two newlines and still two lines.
  return text.back() == '\n' ? newlines : newlines + 1;
}

std::string truncate_lines(std::string_view text, std::uint64_t limit, std::string_view marker) {
  // Count first: most texts are short and come back unchanged.
  if (line_count(text) <= limit) return std::string(text);
  std::string out;
  std::size_t start = 0;
  for (std::uint64_t n = 0; n < limit; ++n) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.append(line);
    out.push_back('\n');
    // The text has more than `limit` lines here, so each of the first `limit` lines ends in a
    // newline; `end` is therefore not npos and adding 1 cannot wrap.
    start = end + 1;
  }
  out.append(marker);
  return out;
}

std::string_view header_of(std::string_view text) {
  const auto brace = text.find('{');
  return brace == std::string_view::npos ? text : text.substr(0, brace);
}

}  // namespace kestrune::ingest::languages
