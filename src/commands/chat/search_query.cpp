#include "commands/chat/search_query.h"

#include <re2/re2.h>

namespace kestrune::commands::chat {

std::string normalize_whitespace(std::string_view query) {
  static const RE2 year(R"((?i)\b(?:in|as of|for|from|since|during)?\s*\(?\b20[2-9]\d\b\)?)");
  std::string text(query);
  RE2::GlobalReplace(&text, year, "");
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) {
      if (!out.empty()) out += ' ';
      out.append(text, start, i - start);
    }
  }
  return out;
}

}  // namespace kestrune::commands::chat
