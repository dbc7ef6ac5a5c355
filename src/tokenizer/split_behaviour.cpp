/*
 * Decides which byte ranges of a text survive a split. The matches are first completed with the
 * gaps between them into one left-to-right cover of the text, each range flagged as match or gap.
 * Inversion flips those flags, and the behaviour then keeps, drops or joins neighbours by flag
 * alone. Empty ranges stay in play until the end, where they are removed.
 */
#include "tokenizer/split_behaviour.h"

#include <algorithm>

namespace kestrune::tokenizer {

std::expected<SplitBehaviour, std::string> split_behaviour_named(std::string_view name) {
  if (name == "Removed") return SplitBehaviour::Removed;
  if (name == "Isolated") return SplitBehaviour::Isolated;
  if (name == "MergedWithPrevious") return SplitBehaviour::MergedWithPrevious;
  if (name == "MergedWithNext") return SplitBehaviour::MergedWithNext;
  if (name == "Contiguous") return SplitBehaviour::Contiguous;
  return std::unexpected("unknown split behaviour " + std::string(name));
}

std::vector<ByteRange> split_ranges(std::size_t size, const std::vector<ByteRange>& matches, SplitBehaviour behaviour,
                                    bool invert) {
  // The whole text as alternating ranges, each marked as a match or not.
  std::vector<std::pair<ByteRange, bool>> marked;
  // For empty text the matches are ignored, and the lone empty range is erased at the end, so the
  // result has no ranges.
  if (size == 0) {
    marked.push_back({{0, 0}, false});
  } else {
    std::size_t previous = 0;
    for (const auto& [begin, end] : matches) {
      // A gap is recorded only if it has bytes: size 5 with the match 1-2 gives 0-1, 1-2 and 2-5,
      // while two touching matches get nothing between them.
      if (previous != begin) marked.push_back({{previous, begin}, false});
      marked.push_back({{begin, end}, true});
      previous = end;
    }
    if (previous != size) marked.push_back({{previous, size}, false});
  }
  if (invert) {
    for (auto& entry : marked) entry.second = !entry.second;
  }

  std::vector<ByteRange> kept;
  bool previous_match = false;
  switch (behaviour) {
    case SplitBehaviour::Isolated:
      for (const auto& [range, is_match] : marked) kept.push_back(range);
      break;
    case SplitBehaviour::Removed:
      for (const auto& [range, is_match] : marked) {
        if (!is_match) kept.push_back(range);
      }
      break;
    case SplitBehaviour::MergedWithPrevious:
      for (const auto& [range, is_match] : marked) {
        // Only the first of several touching matches joins the piece before it: "a--b" split at
        // "-" gives "a-", "-", "b".
        if (is_match && !previous_match && !kept.empty()) {
          kept.back().second = range.second;
        } else {
          kept.push_back(range);
        }
        previous_match = is_match;
      }
      break;
    case SplitBehaviour::MergedWithNext:
      // The mirror image of the case above, walked from the end so that a match can join the piece
      // after it: "a--b" gives "a", "-", "-b". The ranges are collected backwards and must be
      // reversed afterwards.
      for (auto entry = marked.rbegin(); entry != marked.rend(); ++entry) {
        if (entry->second && !previous_match && !kept.empty()) {
          kept.back().first = entry->first.first;
        } else {
          kept.push_back(entry->first);
        }
        previous_match = entry->second;
      }
      std::ranges::reverse(kept);
      break;
    case SplitBehaviour::Contiguous:
      for (const auto& [range, is_match] : marked) {
        // Joins neighbours with the same flag, so "a--b" gives "a", "--", "b". The check for an
        // empty list matters for a leading gap, which equals the initial flag but has nothing to
        // extend.
        if (is_match == previous_match && !kept.empty()) {
          kept.back().second = range.second;
        } else {
          kept.push_back(range);
        }
        previous_match = is_match;
      }
      break;
  }
  // Patterns such as "x*" can match without consuming bytes; such ranges separate the text around
  // them but are not words.
  std::erase_if(kept, [](const ByteRange& range) { return range.first == range.second; });
  return kept;
}

}  // namespace kestrune::tokenizer
