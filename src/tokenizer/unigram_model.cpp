/*
 * Loads a Unigram vocabulary from JSON and splits words into the pieces with the best total score.
 * from_json fills the tables, and encode_word only reads them. Encoding runs in three stages: a
 * forward search over character boundaries, a walk back along the best path that joins
 * neighbouring unknowns, and a lookup that turns each piece into ids. An id is the entry's place
 * in the vocab list, which is also its index into the scores.
 */
#include "tokenizer/unigram_model.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "tokenizer/unicode_text.h"

namespace kestrune::tokenizer {
namespace {

// How much worse than the worst known piece an unknown character scores.
constexpr double kUnknownPenalty = 10.0;

constexpr const char* kNoUnknownToken = "the text holds a character the vocab lacks and there is no unknown token";

}  // namespace

// Fails on a missing vocab, a malformed entry or an unknown id outside the list. The optional
// members are skipped when they have another type, so a null unk_id means there is no unknown
// token.
std::expected<std::unique_ptr<UnigramModel>, std::string> UnigramModel::from_json(const nlohmann::json& model) {
  auto unigram = std::make_unique<UnigramModel>();
  const auto vocab = model.find("vocab");
  if (vocab == model.end() || !vocab->is_array()) return std::unexpected("Unigram model without a vocab list");
  double lowest = std::numeric_limits<double>::max();
  for (const auto& entry : *vocab) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_number()) {
      return std::unexpected("bad Unigram vocab entry " + entry.dump());
    }
    const auto& piece = entry[0].get_ref<const std::string&>();
    const auto score = entry[1].get<double>();
    // A piece listed twice is known by its later place.
    unigram->ids_.insert_or_assign(piece, static_cast<std::uint32_t>(unigram->scores_.size()));
    // Repeated pieces are pushed too, so that ids keep matching list places: a, b, a gives three
    // scores, and "a" has id 2.
    unigram->scores_.push_back(score);
    unigram->longest_piece_ = std::max(unigram->longest_piece_, piece.size());
    lowest = std::min(lowest, score);
  }
  if (auto unk = model.find("unk_id"); unk != model.end() && unk->is_number_unsigned()) {
    unigram->unk_id_ = unk->get<std::uint32_t>();
    if (*unigram->unk_id_ >= unigram->scores_.size()) return std::unexpected("unk_id outside the vocab");
  }
  if (auto fallback = model.find("byte_fallback"); fallback != model.end() && fallback->is_boolean()) {
    unigram->byte_fallback_ = fallback->get<bool>();
  }
  // With a lowest score of -12.5, an unknown character scores -22.5. An empty vocab must be tested
  // for, because `lowest` then still holds the largest double.
  unigram->unk_score_ = (unigram->scores_.empty() ? 0.0 : lowest) - kUnknownPenalty;
  return unigram;
}

std::optional<std::uint32_t> UnigramModel::token_id(std::string_view token) const {
  auto found = ids_.find(std::string(token));
  return found == ids_.end() ? std::nullopt : std::optional(found->second);
}

// Appends to `ids` without clearing it. If the search finds an uncovered character and there is no
// unknown token, it fails before `ids` is touched.
std::expected<void, std::string> UnigramModel::encode_word(std::string_view word, std::vector<std::uint32_t>& ids) const {
  if (word.empty()) return {};
  struct Best {
    bool reached = false;
    double score = 0;
    std::size_t starts_at = 0;
    std::optional<std::uint32_t> id;  // none for an unknown character
  };
  // best[i] describes the best split of the first i bytes, so there is one slot more than bytes.
  // Slots inside a multi-byte character stay unreached.
  std::vector<Best> best(word.size() + 1);
  best[0].reached = true;
  std::string candidate;
  for (std::size_t start = 0; start < word.size();) {
    const auto char_length = decode_at(word, start).second;
    // This slot is always filled by now: the character before it was either a known piece or given
    // an unknown step.
    const double here = best[start].score;
    bool single_character_known = false;
    // Every known piece starting here, one character longer at a time.
    for (std::size_t end = start + char_length; end <= word.size() && end - start <= longest_piece_;) {
      candidate.assign(word.substr(start, end - start));
      if (auto found = ids_.find(candidate); found != ids_.end()) {
        const double score = here + scores_[found->second];
        // The strict comparison keeps the first split found on a tie. With a = -1, b = -2 and ab =
        // -3, "ab" is stored from start 0 and the equal a + b does not replace it.
        if (!best[end].reached || score > best[end].score) best[end] = {true, score, start, found->second};
        if (end - start == char_length) single_character_known = true;
      }
      // Must come before the next decode_at, which would read past the end of the word.
      if (end == word.size()) break;
      end += decode_at(word, end).second;
    }
    // Longer pieces starting here do not count. Without this step the next character boundary
    // might never be reached.
    if (!single_character_known) {
      if (!unk_id_) return std::unexpected(kNoUnknownToken);
      const auto end = start + char_length;
      const double score = here + unk_score_;
      if (!best[end].reached || score > best[end].score) best[end] = {true, score, start, std::nullopt};
    }
    start += char_length;
  }
  // Walk back from the end; adjacent unknown tokens make one piece, which is then looked up as
  // text like any other.
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  bool previous_unknown = false;
  for (std::size_t end = word.size(); end > 0;) {
    const auto& step = best[end];
    // A step that matched the unknown token's own text is treated as unknown as well.
    const bool unknown = !step.id || step.id == unk_id_;
    if (unknown && previous_unknown) {
      // The walk runs backwards, so joining moves the start of the last piece. With only "a"
      // known, "aQR" gives (2,3), widened to (1,3), then (0,1).
      pieces.back().first = step.starts_at;
    } else {
      pieces.emplace_back(step.starts_at, end);
    }
    previous_unknown = unknown;
    end = step.starts_at;
  }
  std::string text;
  // Pieces were gathered from the end of the word, so they are read in reverse to give ids in text
  // order.
  for (std::size_t i = pieces.size(); i-- > 0;) {
    text.assign(word.substr(pieces[i].first, pieces[i].second - pieces[i].first));
    if (auto found = ids_.find(text); found != ids_.end()) {
      ids.push_back(found->second);
      continue;
    }
    if (byte_fallback_) {
      // Collected apart so that a run is written either completely as byte tokens or not at all.
      // C3 A9 needs both <0xC3> and <0xA9>; if one is missing, the unknown id is used.
      std::vector<std::uint32_t> bytes;
      for (unsigned char byte : text) {
        char name[8];
        std::snprintf(name, sizeof name, "<0x%02X>", byte);
        auto found = ids_.find(name);
        if (found == ids_.end()) break;
        bytes.push_back(found->second);
      }
      if (bytes.size() == text.size()) {
        ids.insert(ids.end(), bytes.begin(), bytes.end());
        continue;
      }
    }
    if (!unk_id_) return std::unexpected(kNoUnknownToken);
    ids.push_back(*unk_id_);
  }
  return {};
}

}  // namespace kestrune::tokenizer
