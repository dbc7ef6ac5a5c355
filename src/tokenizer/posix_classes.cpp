#include "tokenizer/posix_classes.h"

namespace kestrune::tokenizer {

std::string with_library_posix_classes(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  int depth = 0;  // brackets open at this point
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      // An escape takes the next character whole, inside a bracket or not.
      out += pattern.substr(i, 2);
      ++i;
      continue;
    }
    if (depth == 0 && pattern.substr(i).starts_with("(?#")) {
      // A comment runs to the first ")".
      const auto end = pattern.find(')', i);
      const std::size_t stop = end == std::string_view::npos ? pattern.size() : end + 1;
      out += pattern.substr(i, stop - i);
      i = stop - 1;
      continue;
    }
    if (c == '[') {
      if (depth > 0) {
        if (pattern.substr(i).starts_with("[:punct:]")) {
          out += "\\p{P}\\p{S}";
          i += 8;
          continue;
        }
        if (pattern.substr(i).starts_with("[:^punct:]")) {
          out += "[^\\p{P}\\p{S}]";
          i += 9;
          continue;
        }
        if (pattern.substr(i + 1).starts_with(":")) {
          // Another POSIX class: as it is.
          const auto end = pattern.find(":]", i + 2);
          if (end != std::string_view::npos) {
            out += pattern.substr(i, end + 2 - i);
            i = end + 1;
            continue;
          }
        }
      }
      ++depth;
      out += c;
      // A "]" first in a bracket (after "^" or not) is one of its characters.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (c == ']' && depth > 0) --depth;
    out += c;
  }
  return out;
}

}  // namespace kestrune::tokenizer
