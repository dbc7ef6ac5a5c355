#pragma once
// Byte-pair encoding: a word starts as its characters (or byte tokens, or the unknown token) and
// adjacent pairs are merged, best-ranked first, until no known merge is left.

#include <array>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "tokenizer/token_model.h"

namespace kestrune::tokenizer {

class BpeModel final : public TokenModel {
 public:
  static std::expected<std::unique_ptr<BpeModel>, std::string> from_json(const nlohmann::json& model);

  std::expected<void, std::string> encode_word(std::string_view word, std::vector<std::uint32_t>& ids) const override;
  std::size_t vocab_size() const override { return vocab_.size(); }
  std::optional<std::uint32_t> token_id(std::string_view token) const override;

 private:
  struct Merge {
    std::uint32_t rank;
    std::uint32_t new_id;
  };
  static std::uint64_t pair_key(std::uint32_t left, std::uint32_t right) {
    return std::uint64_t{left} << 32 | right;
  }
  // The word's starting symbols, before any merge.
  std::expected<std::vector<std::uint32_t>, std::string> initial_symbols(std::string_view word) const;

  std::unordered_map<std::string, std::uint32_t> vocab_;
  std::unordered_map<std::uint64_t, Merge> merges_;
  std::optional<std::string> unk_token_;
  std::string continuing_subword_prefix_;
  std::string end_of_word_suffix_;
  bool fuse_unk_ = false;
  bool byte_fallback_ = false;
  bool ignore_merges_ = false;
  std::array<std::int64_t, 256> byte_ids_{};  // -1 where the vocab lacks the byte's token
};

}  // namespace kestrune::tokenizer
