#pragma once
// The "pattern" of Replace and Split steps: {"String": literal} or {"Regex": pattern}.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tokenizer/onig_regex.h"

namespace kestrune::tokenizer {

struct TextPattern {
  std::string literal;
  std::optional<OnigRegex> regex;

  static std::expected<TextPattern, std::string> from_json(const nlohmann::json& pattern);
  // Non-overlapping matches, left to right, as byte ranges.
  std::vector<std::pair<std::size_t, std::size_t>> find_all(std::string_view text) const;
};

}  // namespace kestrune::tokenizer
