/*
 * Loads a byte-pair vocabulary with its ranked merges and turns words into token ids. from_json
 * resolves each merge to ids once, so encoding compares numbers and not strings. encode_word takes
 * the starting symbols from initial_symbols, then joins neighbours through a heap ordered by rank
 * until no listed pair remains. The tables are filled only in from_json, and encoding keeps its
 * working state in local variables.
 */
#include "tokenizer/bpe_model.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <queue>

#include "tokenizer/unicode_text.h"

namespace kestrune::tokenizer {
namespace {

// A missing key, a null and a value of another type all read as empty, so such a definition still
// loads.
std::string text_or_empty(const nlohmann::json& model, const char* key) {
  auto found = model.find(key);
  return found != model.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool flag(const nlohmann::json& model, const char* key) {
  auto found = model.find(key);
  return found != model.end() && found->is_boolean() && found->get<bool>();
}

// Accepts ["a", "b"] or "a b". The string form needs exactly one space, as a second would leave
// the cut ambiguous; a token that holds a space itself can be given only in the array form.
std::expected<std::pair<std::string, std::string>, std::string> merge_pair(const nlohmann::json& merge) {
  if (merge.is_array() && merge.size() == 2 && merge[0].is_string() && merge[1].is_string()) {
    return std::pair{merge[0].get<std::string>(), merge[1].get<std::string>()};
  }
  if (merge.is_string()) {
    const auto& line = merge.get_ref<const std::string&>();
    const auto space = line.find(' ');
    if (space != std::string::npos && line.find(' ', space + 1) == std::string::npos) {
      return std::pair{line.substr(0, space), line.substr(space + 1)};
    }
  }
  return std::unexpected("bad merge " + merge.dump());
}

}  // namespace

std::expected<std::unique_ptr<BpeModel>, std::string> BpeModel::from_json(const nlohmann::json& model) {
  auto bpe = std::make_unique<BpeModel>();
  const auto vocab = model.find("vocab");
  if (vocab == model.end() || !vocab->is_object()) return std::unexpected("BPE model without a vocab object");
  bpe->vocab_.reserve(vocab->size());
  for (const auto& [token, id] : vocab->items()) {
    if (!id.is_number_unsigned()) return std::unexpected("bad id for token " + token);
    bpe->vocab_.emplace(token, id.get<std::uint32_t>());
  }
  const auto merges = model.find("merges");
  // Without a merges list the model still loads, and words stay as their starting symbols.
  if (merges != model.end() && merges->is_array()) {
    bpe->merges_.reserve(merges->size());
    // A merge makes its left token followed by its right one less the continuing prefix; a pair
    // merged twice keeps its later rank.
    const auto prefix_length = text_or_empty(model, "continuing_subword_prefix").size();
    // The place in the list is the rank, and a lower rank merges first.
    std::uint32_t rank = 0;
    for (const auto& merge : *merges) {
      auto pair = merge_pair(merge);
      if (!pair) return std::unexpected(pair.error());
      // Keeps substr below from throwing on a right token shorter than the prefix. Only the length
      // is tested, not that the token begins with the prefix.
      if (pair->second.size() < prefix_length) return std::unexpected("bad merge " + merge.dump());
      auto left = bpe->vocab_.find(pair->first);
      auto right = bpe->vocab_.find(pair->second);
      // With the prefix "##", "un" and "##able" must have "unable" in the vocab, while "##a" and
      // "##b" must have "##ab".
      auto merged = bpe->vocab_.find(pair->first + pair->second.substr(prefix_length));
      if (left == bpe->vocab_.end() || right == bpe->vocab_.end() || merged == bpe->vocab_.end()) {
        return std::unexpected("merge " + merge.dump() + " names a token outside the vocab");
      }
      bpe->merges_.insert_or_assign(pair_key(left->second, right->second), Merge{rank++, merged->second});
    }
  }
  // Left unset when absent or null, which makes initial_symbols drop unknown characters instead of
  // failing.
  if (auto unk = model.find("unk_token"); unk != model.end() && unk->is_string()) bpe->unk_token_ = unk->get<std::string>();
  bpe->continuing_subword_prefix_ = text_or_empty(model, "continuing_subword_prefix");
  bpe->end_of_word_suffix_ = text_or_empty(model, "end_of_word_suffix");
  bpe->fuse_unk_ = flag(model, "fuse_unk");
  bpe->byte_fallback_ = flag(model, "byte_fallback");
  bpe->ignore_merges_ = flag(model, "ignore_merges");
  // Byte tokens are looked up one by one: a character whose bytes all have one is written as
  // them, any other falls to the unknown token.
  bpe->byte_ids_.fill(-1);
  // Names use two uppercase hex digits, so byte 10 is "<0x0A>": six characters and the terminator,
  // which fit in the buffer. Bytes without a token keep -1, because 0 is a valid id.
  for (int byte = 0; byte < 256; ++byte) {
    char name[8];
    std::snprintf(name, sizeof name, "<0x%02X>", byte);
    if (auto found = bpe->vocab_.find(name); found != bpe->vocab_.end()) bpe->byte_ids_[byte] = found->second;
  }
  return bpe;
}

std::optional<std::uint32_t> BpeModel::token_id(std::string_view token) const {
  auto found = vocab_.find(std::string(token));
  return found == vocab_.end() ? std::nullopt : std::optional(found->second);
}

// With the prefix "##" and the suffix "</w>", "abc" is looked up as "a", "##b" and "##c</w>". A
// one-character word takes the suffix but no prefix.
std::expected<std::vector<std::uint32_t>, std::string> BpeModel::initial_symbols(std::string_view word) const {
  std::vector<std::uint32_t> symbols;
  symbols.reserve(word.size());
  // An unknown token is written when the next known character comes (or at the end), so byte
  // tokens met meanwhile go before it, and with fusing it takes in every unknown character up to
  // then.
  std::optional<std::uint32_t> pending_unknown;
  std::string piece;
  for (std::size_t at = 0; at < word.size();) {
    const auto length = decode_at(word, at).second;
    const bool first = at == 0;
    const bool last = at + length >= word.size();
    const auto character = word.substr(at, length);
    at += length;
    piece.clear();
    if (!first) piece += continuing_subword_prefix_;
    piece += character;
    if (last) piece += end_of_word_suffix_;
    if (auto found = vocab_.find(piece); found != vocab_.end()) {
      if (pending_unknown) symbols.push_back(*std::exchange(pending_unknown, std::nullopt));
      symbols.push_back(found->second);
      continue;
    }
    // The test covers the whole piece, prefix and suffix included, and writes either all of its
    // bytes or none.
    if (byte_fallback_ && std::ranges::all_of(piece, [&](char byte) {
          return byte_ids_[static_cast<unsigned char>(byte)] >= 0;
        })) {
      for (unsigned char byte : piece) symbols.push_back(static_cast<std::uint32_t>(byte_ids_[byte]));
      continue;
    }
    if (!unk_token_) continue;  // no unknown token: the character is dropped
    // A missing unknown token is reported only once a word needs it, so a definition with this gap
    // loads and encodes known text.
    auto unk = vocab_.find(*unk_token_);
    if (unk == vocab_.end()) return std::unexpected("unknown token " + *unk_token_ + " is not in the vocab");
    // For two unknown characters and then a known "a", fusing gives unk, a; without it the second
    // unknown pushes the first out, giving unk, unk, a.
    if (pending_unknown && fuse_unk_) continue;
    if (pending_unknown) symbols.push_back(*pending_unknown);
    pending_unknown = unk->second;
  }
  if (pending_unknown) symbols.push_back(*pending_unknown);
  return symbols;
}

// Appends to `ids` without clearing it, so a caller can collect several words. On an error nothing
// has been appended yet.
std::expected<void, std::string> BpeModel::encode_word(std::string_view word, std::vector<std::uint32_t>& ids) const {
  // The flag only puts a whole-word lookup first; a word not in the vocab is still built up by
  // merges.
  if (ignore_merges_) {
    if (auto found = vocab_.find(std::string(word)); found != vocab_.end()) {
      ids.push_back(found->second);
      return {};
    }
  }
  auto initial = initial_symbols(word);
  if (!initial) return std::unexpected(initial.error());
  auto& symbols = *initial;
  const auto count = symbols.size();
  // No pair to merge; this also covers an empty word, which adds nothing.
  if (count < 2) {
    ids.insert(ids.end(), symbols.begin(), symbols.end());
    return {};
  }
  // A doubly linked list of symbols and a heap of candidate merges: each merge costs a log, so
  // long words without a break stay near linear.
  std::vector<std::int64_t> previous(count), next(count);
  std::vector<bool> alive(count, true);
  // Positions are indexes into `symbols`, and -1 marks either end of the list.
  for (std::size_t i = 0; i < count; ++i) {
    previous[i] = static_cast<std::int64_t>(i) - 1;
    next[i] = i + 1 < count ? static_cast<std::int64_t>(i + 1) : -1;
  }
  struct Candidate {
    std::uint32_t rank;
    std::size_t position;
    std::uint32_t new_id;
    // With std::greater the queue yields the lowest rank first and, among equal ranks, the
    // leftmost pair.
    bool operator>(const Candidate& other) const {
      return rank != other.rank ? rank > other.rank : position > other.position;
    }
  };
  std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue;
  auto consider = [&](std::size_t left) {
    if (next[left] < 0) return;
    auto found = merges_.find(pair_key(symbols[left], symbols[static_cast<std::size_t>(next[left])]));
    if (found != merges_.end()) queue.push({found->second.rank, left, found->second.new_id});
  };
  for (std::size_t i = 0; i + 1 < count; ++i) consider(i);
  while (!queue.empty()) {
    const auto top = queue.top();
    queue.pop();
    // Candidates are not removed from the heap when a merge changes their symbols, so each is
    // checked when popped. For "abc" with merges "a b", "b c", "ab c", the first kills position 1,
    // the waiting "b c" is skipped here, and "ab c" then gives "abc".
    if (!alive[top.position] || next[top.position] < 0) continue;
    const auto right = static_cast<std::size_t>(next[top.position]);
    // The position may be alive but have a new symbol or neighbour by now, so the pair is looked
    // up again and must still give the same id.
    auto current = merges_.find(pair_key(symbols[top.position], symbols[right]));
    if (current == merges_.end() || current->second.new_id != top.new_id) continue;  // stale
    // The merged symbol stays at the left position and the right one is unlinked. Each merge thus
    // removes one symbol, which bounds the loop.
    symbols[top.position] = top.new_id;
    alive[right] = false;
    next[top.position] = next[right];
    if (next[right] >= 0) previous[static_cast<std::size_t>(next[right])] = static_cast<std::int64_t>(top.position);
    // Only the two pairs that touch the new symbol have changed, so only these are offered again.
    if (previous[top.position] >= 0) consider(static_cast<std::size_t>(previous[top.position]));
    consider(top.position);
  }
  // A merged symbol sits where its leftmost part stood, so index order is still word order.
  for (std::size_t i = 0; i < count; ++i) {
    if (alive[i]) ids.push_back(symbols[i]);
  }
  return {};
}

}  // namespace kestrune::tokenizer
