// The five split behaviours on one text, and inversion.

#include <gtest/gtest.h>

#include "tokenizer/split_behaviour.h"

namespace kestrune::tokenizer {
namespace {

std::vector<std::string> pieces(std::string_view text, SplitBehaviour behaviour, bool invert) {
  // Matches: every "-" of the text.
  std::vector<ByteRange> matches;
  // Each hyphen is its own half-open range, so "--" gives two adjacent matches; that is what tells
  // Isolated from Contiguous.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-') matches.emplace_back(i, i + 1);
  }
  std::vector<std::string> out;
  for (auto [begin, end] : split_ranges(text.size(), matches, behaviour, invert)) {
    out.emplace_back(text.substr(begin, end - begin));
  }
  return out;
}

TEST(SplitBehaviour, CutsAtMatchesAsNamed) {
  using Pieces = std::vector<std::string>;
  // The text has a lone hyphen, a double one and one at the end. With MergedWithPrevious the
  // second of the pair stands alone, because a match, not text, comes before it.
  const std::string text = "a-b--c-";
  EXPECT_EQ(pieces(text, SplitBehaviour::Removed, false), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(pieces(text, SplitBehaviour::Isolated, false), (Pieces{"a", "-", "b", "-", "-", "c", "-"}));
  EXPECT_EQ(pieces(text, SplitBehaviour::MergedWithPrevious, false), (Pieces{"a-", "b-", "-", "c-"}));
  EXPECT_EQ(pieces(text, SplitBehaviour::MergedWithNext, false), (Pieces{"a", "-b", "-", "-c", "-"}));
  EXPECT_EQ(pieces(text, SplitBehaviour::Contiguous, false), (Pieces{"a", "-", "b", "--", "c", "-"}));
  // Inverted, the letters count as the matches and are removed.
  EXPECT_EQ(pieces(text, SplitBehaviour::Removed, true), (Pieces{"-", "-", "-", "-"}));
  // Empty text gives no pieces, not one empty piece.
  EXPECT_EQ(pieces("", SplitBehaviour::Isolated, false), Pieces{});
}

}  // namespace
}  // namespace kestrune::tokenizer
