#include "commands/edit_tools/whitespace.h"

#include <re2/re2.h>

#include "knowledge/unicode_text.h"

namespace kestrune::commands::edit_tools {

std::string squash_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto byte = static_cast<unsigned char>(text[pos]);
    bool white;
    if (byte < 0x80) {  // most text: no decoding needed
      white = byte == ' ' || (byte >= '\t' && byte <= '\r');
      ++pos;
    } else {
      white = knowledge::is_white_space(knowledge::next_code_point(text, pos));
    }
    if (white) {
      gap = !out.empty();
      continue;
    }
    if (gap) out.push_back(' ');
    gap = false;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

std::string normalize_search_query(std::string_view text) {
  static const RE2 year(R"(\b20[2-3]\p{Nd}\b)");
  std::string copy(text);
  RE2::GlobalReplace(&copy, year, "");
  return squash_whitespace(copy);
}

}  // namespace kestrune::commands::edit_tools
