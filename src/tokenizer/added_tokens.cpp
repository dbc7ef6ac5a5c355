/*
 * Builds the added-token tables of a tokenizer definition and uses them to cut text into tokens
 * and the runs between them. AddedTokens::from_json reads the list, settles the id of each content
 * and which definition of an id counts, then hands each token to the raw or the normalized
 * AddedTokenSet. A set keeps its contents byte by byte in a trie whose nodes point into tokens_.
 * split walks that trie from successive start positions and returns byte offsets into the very
 * text it was given.
 */
#include "tokenizer/added_tokens.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "tokenizer/normalizer.h"
#include "tokenizer/token_model.h"
#include "tokenizer/unicode_text.h"

namespace kestrune::tokenizer {
namespace {

// The character ending just before `at`.
char32_t character_before(std::string_view text, std::size_t at) {
  // `at` must be above 0 or the subtraction wraps; split tests found_begin > 0 before calling.
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so the loop steps back over them to its
  // first byte.
  std::size_t start = at - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return decode_at(text, start).first;
}

}  // namespace

void AddedTokenSet::add(AddedToken token) {
  // An empty content would mark the root, where no match can end, and empty() would turn false for
  // a set that finds nothing.
  if (token.content.empty()) return;
  std::uint32_t node = 0;
  for (unsigned char byte : token.content) {
    auto found = trie_[node].children.find(byte);
    if (found == trie_[node].children.end()) {
      // Growing trie_ may move its nodes, so links are indexes rather than pointers, and `found`
      // is taken again from the node after the push.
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

// With "<s>" as id 1, "a<s>b" gives the run [0,1), the token [1,4) and the run [4,5).
std::vector<TextPart> AddedTokenSet::split(std::string_view text) const {
  std::vector<TextPart> parts;
  if (tokens_.empty()) {
    if (!text.empty()) parts.push_back({0, text.size(), std::nullopt});
    return parts;
  }
  std::size_t run_start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // The leftmost match, the longest there; the next search starts after it, whether the
    // token is taken or not.
    std::int64_t found = -1;
    std::size_t found_begin = 0;
    std::size_t found_end = 0;
    for (; at < text.size() && found < 0; ++at) {
      if (!trie_[0].children.contains(static_cast<unsigned char>(text[at]))) continue;
      std::uint32_t node = 0;
      for (std::size_t i = at; i < text.size(); ++i) {
        auto child = trie_[node].children.find(static_cast<unsigned char>(text[i]));
        if (child == trie_[node].children.end()) break;
        node = child->second;
        // The walk goes on after a hit, so a longer content overwrites a shorter one. With "ab"
        // and "abc" in the set, "abd" keeps "ab", as the walk breaks at "d" after recording it.
        if (trie_[node].token >= 0) {
          found = trie_[node].token;
          found_begin = at;
          found_end = i + 1;
        }
      }
    }
    if (found < 0) break;
    // Replaces the position left by the search loop, which has stepped only one byte past the
    // start of the match.
    at = found_end;
    const auto& token = tokens_[static_cast<std::size_t>(found)];
    if (token.single_word) {
      const bool word_before = found_begin > 0 && is_word_character(character_before(text, found_begin));
      const bool word_after = found_end < text.size() && is_word_character(decode_at(text, found_end).first);
      // A refused match leaves run_start alone, so its text stays part of the surrounding run: a
      // single-word "cat" is not cut out of "cats".
      if (word_before || word_after) continue;
    }
    std::size_t begin = found_begin;
    std::size_t end = found_end;
    if (token.lstrip) {
      while (begin > 0) {
        std::size_t start = begin - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!is_whitespace(decode_at(text, start).first)) break;
        begin = start;
      }
      begin = std::max(begin, run_start);  // never back into what went before
    }
    // The white space becomes part of the token: "<m>" with rstrip on "<m>  x" covers [0,5), and
    // the next run starts at 5.
    if (token.rstrip) {
      while (end < text.size()) {
        auto [c, length] = decode_at(text, end);
        if (!is_whitespace(c)) break;
        end += length;
      }
    }
    // A token whose text an earlier token's stripped white space has taken is no token.
    if (end <= begin) continue;
    if (run_start < begin) parts.push_back({run_start, begin, std::nullopt});
    parts.push_back({begin, end, token.id});
    run_start = end;
  }
  if (run_start < text.size()) parts.push_back({run_start, text.size(), std::nullopt});
  return parts;
}

// A null list means no added tokens. A wrong shape comes back as an error string, but a field of
// the wrong JSON type makes the library throw, and nothing here catches that.
std::expected<AddedTokens, std::string> AddedTokens::from_json(const nlohmann::json& list, const TokenModel& model,
                                                               const Normalizer& normalizer) {
  AddedTokens tokens;
  if (list.is_null()) return tokens;
  if (!list.is_array()) return std::unexpected("added_tokens must be a list");
  struct Entry {
    AddedToken token;
    bool special = false;
  };
  // Filled completely before the code below takes pointers to its elements, since a later
  // push_back could move them.
  std::vector<Entry> entries;
  for (const auto& entry : list) {
    if (!entry.is_object() || !entry.contains("content") || !entry.contains("id")) {
      return std::unexpected("bad added token " + entry.dump());
    }
    // The id must be readable, though the library gives its own (below).
    entry["id"].get<std::uint32_t>();
    // Also sets the default of `normalized`: a special token is matched in the raw text unless its
    // entry says otherwise.
    const bool special = entry.value("special", false);
    entries.push_back({{entry["content"].get<std::string>(), 0, entry.value("single_word", false),
                        entry.value("lstrip", false), entry.value("rstrip", false),
                        entry.value("normalized", !special)},
                       special});
  }

  // Special tokens are looked for before the others, in file order.
  std::vector<const Entry*> specials;
  std::vector<const Entry*> others;
  std::unordered_map<std::string, bool> special_contents;
  for (const auto& entry : entries) {
    // One special entry makes its content special throughout the list, even where another entry
    // gives the same content without the flag.
    if (entry.special && !entry.token.content.empty() && special_contents.emplace(entry.token.content, true).second) {
      specials.push_back(&entry);
    }
  }
  std::unordered_map<std::string, std::uint32_t> ids;  // content -> id
  std::map<std::uint32_t, const Entry*> by_id;         // the last token given each id
  const auto model_size = static_cast<std::uint32_t>(model.vocab_size());
  const auto same = [](const AddedToken& a, const Entry& b) {
    return a.content == b.token.content && a.single_word == b.token.single_word && a.lstrip == b.token.lstrip &&
           a.rstrip == b.token.rstrip && a.normalized == b.token.normalized;
  };
  for (const auto& entry : entries) {
    if (entry.token.content.empty()) continue;
    // An entry equal in content and all flags to a definition now in force changes nothing. One
    // that differs in a flag goes on and replaces it.
    if (std::ranges::any_of(by_id, [&](const auto& given) {
          return same(given.second->token, entry) && given.second->special == entry.special;
        })) {
      continue;
    }
    std::uint32_t id = 0;
    if (auto known = ids.find(entry.token.content); known != ids.end()) {
      id = known->second;
    } else if (auto in_model = model.token_id(entry.token.content)) {
      id = *in_model;
    } else if (ids.empty()) {
      id = model_size;
    } else {
      std::uint32_t highest = 0;
      for (const auto& [content, given] : ids) highest = std::max(highest, given);
      // With 100 model tokens, a first content known to the model as 5 leaves the highest id at 5,
      // so the next unknown content gets 100 and the one after it 101.
      id = highest >= model_size || model_size == 0 ? highest + 1 : model_size;
    }
    ids[entry.token.content] = id;
    by_id[id] = &entry;
    if (!special_contents.contains(entry.token.content)) others.push_back(&entry);
  }

  // An id is looked for once, as the last token given it: a content listed twice with different
  // flags (normalized or not, stripping, single word) is matched only as its last definition.
  std::unordered_set<std::uint32_t> placed;
  // The entry in the group sets only the place in the order; the flags come from by_id, so a later
  // definition can count at an earlier one's place.
  for (const auto* group : {&specials, &others}) {
    for (const Entry* entry : *group) {
      const auto id = ids.at(entry->token.content);
      if (!placed.insert(id).second) continue;
      AddedToken token = by_id.at(id)->token;
      token.id = id;
      if (token.normalized) {
        // Two contents may become equal here, as "<A>" and "<a>" do under lowercasing; add then
        // keeps the first, which favours special tokens. One that becomes empty is dropped by add.
        token.content = normalizer.apply(token.content);
        tokens.normalized.add(std::move(token));
      } else {
        tokens.raw.add(std::move(token));
      }
    }
  }
  return tokens;
}

}  // namespace kestrune::tokenizer
