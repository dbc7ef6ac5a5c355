#pragma once
// Unigram: the split of a word into known pieces with the highest total score (a Viterbi search);
// characters no piece covers become the unknown token, runs of them one token, or byte tokens.

#include <expected>
#include <memory>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "tokenizer/token_model.h"

namespace kestrune::tokenizer {

class UnigramModel final : public TokenModel {
 public:
  static std::expected<std::unique_ptr<UnigramModel>, std::string> from_json(const nlohmann::json& model);

  std::expected<void, std::string> encode_word(std::string_view word, std::vector<std::uint32_t>& ids) const override;
  std::size_t vocab_size() const override { return scores_.size(); }
  std::optional<std::uint32_t> token_id(std::string_view token) const override;

 private:
  std::unordered_map<std::string, std::uint32_t> ids_;
  std::vector<double> scores_;
  std::optional<std::uint32_t> unk_id_;
  bool byte_fallback_ = false;
  double unk_score_ = 0;
  std::size_t longest_piece_ = 0;  // in bytes
};

}  // namespace kestrune::tokenizer
