#include "tokenizer/text_pattern.h"

namespace kestrune::tokenizer {

std::expected<TextPattern, std::string> TextPattern::from_json(const nlohmann::json& pattern) {
  if (!pattern.is_object()) return std::unexpected("pattern must be an object");
  if (auto found = pattern.find("String"); found != pattern.end() && found->is_string()) {
    // The library searches for the text as a regular expression of it, so an empty one matches
    // at every character boundary, both ends included.
    if (found->get_ref<const std::string&>().empty()) {
      auto everywhere = OnigRegex::compile("");
      if (!everywhere) return std::unexpected("bad pattern " + found->dump() + ": " + everywhere.error());
      return TextPattern{{}, std::move(*everywhere)};
    }
    return TextPattern{found->get<std::string>(), std::nullopt};
  }
  if (auto found = pattern.find("Regex"); found != pattern.end() && found->is_string()) {
    auto regex = OnigRegex::compile(found->get<std::string>());
    if (!regex) return std::unexpected("bad pattern " + found->dump() + ": " + regex.error());
    return TextPattern{{}, std::move(*regex)};
  }
  return std::unexpected("pattern needs String or Regex: " + pattern.dump());
}

std::vector<std::pair<std::size_t, std::size_t>> TextPattern::find_all(std::string_view text) const {
  if (regex) return regex->find_all(text);
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  if (literal.empty()) return matches;  // no pattern at all
  for (auto at = text.find(literal); at != std::string_view::npos; at = text.find(literal, at + literal.size())) {
    matches.emplace_back(at, at + literal.size());
  }
  return matches;
}

}  // namespace kestrune::tokenizer
