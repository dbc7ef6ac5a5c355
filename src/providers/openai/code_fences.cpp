#include "providers/openai/code_fences.h"

#include "base/utf8.h"

namespace kestrune::providers::openai {

std::string strip_code_fences(std::string_view reply) {
  constexpr std::string_view fence = "```";
  std::string_view t = base::trim_whitespace(reply);
  std::size_t opening = 0;
  if (t.size() >= 7 && t.starts_with("```json")) {
    opening = 7;
  } else if (t.size() >= 3 && t.starts_with(fence)) {
    opening = 3;
  } else {
    return std::string(t);
  }
  std::string_view inner = t.substr(opening);
  if (inner.size() >= 3 && t.ends_with(fence)) inner.remove_suffix(3);
  return std::string(base::trim_whitespace(inner));
}

}  // namespace kestrune::providers::openai
