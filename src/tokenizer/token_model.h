#pragma once
// What a tokenizer's model does for a word: its token ids, and how many tokens it knows.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::tokenizer {

class TokenModel {
 public:
  virtual ~TokenModel() = default;
  // Appends the word's token ids to `ids`; fails only on a definition fault met on the way.
  virtual std::expected<void, std::string> encode_word(std::string_view word, std::vector<std::uint32_t>& ids) const = 0;
  virtual std::size_t vocab_size() const = 0;
  virtual std::optional<std::uint32_t> token_id(std::string_view token) const = 0;
};

}  // namespace kestrune::tokenizer
