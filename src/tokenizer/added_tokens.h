#pragma once
// The added and special tokens of a definition file: found in the text before the model sees it,
// each occurrence one token, the longest at the leftmost place first. Tokens marked "normalized"
// are looked for in the normalized text, by their normalized content.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::tokenizer {

class Normalizer;
class TokenModel;

struct AddedToken {
  std::string content;
  std::uint32_t id = 0;
  bool single_word = false;
  bool lstrip = false;
  bool rstrip = false;
  bool normalized = false;
};

// A run of text between tokens, or one added token.
struct TextPart {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::optional<std::uint32_t> token;
};

class AddedTokenSet {
 public:
  // A content already in the set keeps its first token.
  void add(AddedToken token);
  bool empty() const { return tokens_.empty(); }
  // The text cut into runs and tokens, in order; runs are never empty.
  std::vector<TextPart> split(std::string_view text) const;

 private:
  struct Node {
    std::unordered_map<unsigned char, std::uint32_t> children;
    std::int64_t token = -1;  // index into tokens_
  };
  std::vector<AddedToken> tokens_;
  std::vector<Node> trie_{Node{}};
};

// The added tokens of a definition, grouped by whether they are matched before or after
// normalization. Their ids are given as the format's library gives them: a content the model knows
// takes the model's id, any other the next id after the model's vocabulary and the tokens before it
// (the ids written in the file are not read).
struct AddedTokens {
  AddedTokenSet raw;
  AddedTokenSet normalized;
  static std::expected<AddedTokens, std::string> from_json(const nlohmann::json& list, const TokenModel& model,
                                                           const Normalizer& normalizer);
};

}  // namespace kestrune::tokenizer
