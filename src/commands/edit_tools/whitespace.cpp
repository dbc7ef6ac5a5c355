#include "commands/edit_tools/whitespace.h"

#include <re2/re2.h>

#include "knowledge/unicode_text.h"

namespace kestrune::commands::edit_tools {

std::string squash_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::string_view word : knowledge::split_white_space(text)) {
    if (!out.empty()) out.push_back(' ');
    out.append(word);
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
