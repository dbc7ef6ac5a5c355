#include "config/asset_pack/inline_scripts.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kestrune::config::asset_pack {
namespace {

bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Position of `needle` in `text` from `from`, ignoring ASCII case.
std::size_t find_nocase(std::string_view text, std::string_view needle, std::size_t from) {
  auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())),
                        text.end(), needle.begin(), needle.end(), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                        });
  return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t at = 0;
  while ((at = find_nocase(html, "<script", at)) != std::string_view::npos) {
    std::size_t i = at + 7;
    if (i < html.size() && !space(html[i]) && html[i] != '>') {
      at = i;  // "<scripts" or similar: not a script tag
      continue;
    }
    // Read the attributes, minding quoted values that may hold ">".
    bool has_src = false;
    while (i < html.size() && html[i] != '>') {
      if (space(html[i]) || html[i] == '/') {
        ++i;
        continue;
      }
      std::size_t name_start = i;
      while (i < html.size() && !space(html[i]) && html[i] != '=' && html[i] != '>') ++i;
      std::string name(html.substr(name_start, i - name_start));
      std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
      if (name == "src") has_src = true;
      if (i < html.size() && html[i] == '=') {
        ++i;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
          char quote = html[i++];
          while (i < html.size() && html[i] != quote) ++i;
          if (i < html.size()) ++i;
        } else {
          while (i < html.size() && !space(html[i]) && html[i] != '>') ++i;
        }
      }
    }
    if (i >= html.size()) break;
    std::size_t body = i + 1;
    std::size_t end = find_nocase(html, "</script", body);
    if (end == std::string_view::npos) break;
    if (!has_src) scripts.push_back(html.substr(body, end - body));
    at = end + 8;
  }
  return scripts;
}

}  // namespace kestrune::config::asset_pack
