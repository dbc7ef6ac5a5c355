#include "tokenizer/added_tokens.h"

#include "tokenizer/unicode_text.h"

namespace kestrune::tokenizer {
namespace {

bool is_word_character(char32_t c) { return c == '_' || is_alphanumeric(c); }

// The character ending just before `at`.
char32_t character_before(std::string_view text, std::size_t at) {
  std::size_t start = at - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return decode_at(text, start).first;
}

}  // namespace

void AddedTokenSet::add(AddedToken token) {
  if (token.content.empty()) return;
  std::uint32_t node = 0;
  for (unsigned char byte : token.content) {
    auto found = trie_[node].children.find(byte);
    if (found == trie_[node].children.end()) {
      trie_.push_back(Node{});
      found = trie_[node].children.emplace(byte, static_cast<std::uint32_t>(trie_.size() - 1)).first;
    }
    node = found->second;
  }
  if (trie_[node].token < 0) {
    trie_[node].token = static_cast<std::int64_t>(tokens_.size());
    tokens_.push_back(std::move(token));
  }
}

std::vector<TextPart> AddedTokenSet::split(std::string_view text) const {
  std::vector<TextPart> parts;
  std::size_t run_start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // The longest token starting here.
    std::int64_t found = -1;
    std::size_t found_end = 0;
    std::uint32_t node = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
      auto child = trie_[node].children.find(static_cast<unsigned char>(text[i]));
      if (child == trie_[node].children.end()) break;
      node = child->second;
      if (trie_[node].token >= 0) {
        found = trie_[node].token;
        found_end = i + 1;
      }
    }
    if (found < 0) {
      ++at;
      continue;
    }
    const auto& token = tokens_[static_cast<std::size_t>(found)];
    if (token.single_word) {
      const bool starts_word = at > 0 && is_word_character(character_before(text, at));
      const bool ends_word = found_end < text.size() && is_word_character(decode_at(text, found_end).first);
      if (starts_word || ends_word) {
        ++at;
        continue;
      }
    }
    std::size_t begin = at;
    std::size_t end = found_end;
    if (token.lstrip) {
      while (begin > run_start) {
        std::size_t start = begin - 1;
        while (start > run_start && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!is_whitespace(decode_at(text, start).first)) break;
        begin = start;
      }
    }
    if (token.rstrip) {
      while (end < text.size()) {
        auto [c, length] = decode_at(text, end);
        if (!is_whitespace(c)) break;
        end += length;
      }
    }
    parts.push_back({run_start, begin, std::nullopt});
    parts.push_back({begin, end, token.id});
    run_start = end;
    at = end;
  }
  parts.push_back({run_start, text.size(), std::nullopt});
  return parts;
}

std::expected<AddedTokens, std::string> AddedTokens::from_json(const nlohmann::json& list) {
  AddedTokens tokens;
  if (list.is_null()) return tokens;
  if (!list.is_array()) return std::unexpected("added_tokens must be a list");
  for (const auto& entry : list) {
    if (!entry.is_object() || !entry.contains("content") || !entry.contains("id")) {
      return std::unexpected("bad added token " + entry.dump());
    }
    AddedToken token{entry["content"].get<std::string>(), entry["id"].get<std::uint32_t>(),
                     entry.value("single_word", false), entry.value("lstrip", false), entry.value("rstrip", false),
                     entry.value("normalized", !entry.value("special", false))};
    if (token.normalized) {
      tokens.normalized.add(std::move(token));
    } else {
      tokens.raw.add(std::move(token));
    }
  }
  return tokens;
}

}  // namespace kestrune::tokenizer
