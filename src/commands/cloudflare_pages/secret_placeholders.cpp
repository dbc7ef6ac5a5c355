#include "commands/cloudflare_pages/secret_placeholders.h"

#include <algorithm>
#include <cctype>

namespace kestrune::commands::cloudflare_pages {
namespace {
namespace placeholders {  // named within: the area's sources are compiled together in one unit too

constexpr std::string_view kSeparators = "-_.";
constexpr std::size_t kLongestPrefix = 12;

bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// What follows "ghp_", "glpat-", "xoxb-": the first separator after a short run of letters and
// digits at the start; the whole token when it has no such prefix.
std::string_view body_of(std::string_view token) {
  const auto run = std::ranges::find_if_not(token, is_alnum) - token.begin();
  const auto length = static_cast<std::size_t>(run);
  if (length == 0 || length > kLongestPrefix || length == token.size() || !kSeparators.contains(token[length]))
    return token;
  return token.substr(length + 1);
}

bool one_character_over_and_over(std::string_view body) {
  char first = 0;
  std::size_t count = 0;
  for (const char c : body) {
    if (kSeparators.contains(c)) continue;
    const char folded = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (count++ == 0) first = folded;
    else if (folded != first) return false;
  }
  return count >= 3;
}

bool words_of_one_case(std::string_view body) {
  std::size_t words = 0;
  for (std::size_t start = 0; start <= body.size();) {
    auto end = body.find_first_of(kSeparators, start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view word = body.substr(start, end - start);
    if (word.empty()) return false;
    const bool lower = std::ranges::all_of(word, [](char c) { return c >= 'a' && c <= 'z'; });
    const bool upper = std::ranges::all_of(word, [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!lower && !upper) return false;
    ++words;
    start = end + 1;
  }
  return words >= 2;
}

}  // namespace placeholders
}  // namespace

bool is_placeholder_token(std::string_view token) {
  using namespace placeholders;
  const std::string_view body = body_of(token);
  return !body.empty() && (one_character_over_and_over(body) || words_of_one_case(body));
}

}  // namespace kestrune::commands::cloudflare_pages
