#pragma once
// A tokenizer loaded from a definition file in the common JSON format: added tokens, normalizer,
// pre-tokenizer and a byte-pair or unigram model. Encoding adds no special tokens.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tokenizer/added_tokens.h"
#include "tokenizer/normalizer.h"
#include "tokenizer/pre_tokenizer.h"
#include "tokenizer/token_model.h"

namespace kestrune::tokenizer {

class WordCache;

class Tokenizer {
 public:
  static std::expected<Tokenizer, std::string> from_json_text(std::string_view text);

  std::expected<std::vector<std::uint32_t>, std::string> encode(std::string_view text) const;
  // The model's vocabulary; tokens added beside it are not counted.
  std::size_t vocab_size() const { return model_->vocab_size(); }

 private:
  static std::expected<Tokenizer, std::string> from_definition(const nlohmann::json& definition);
  std::expected<void, std::string> encode_run(std::string_view run, std::size_t lead, std::vector<std::uint32_t>& ids,
                                              WordCache& cache) const;

  AddedTokens added_;
  Normalizer normalizer_;
  PreTokenizer pre_tokenizer_;
  std::shared_ptr<const TokenModel> model_;
};

}  // namespace kestrune::tokenizer
