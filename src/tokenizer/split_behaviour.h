#pragma once
// How the pieces between and at a pattern's matches become words: the split behaviours of the
// definition files ("Removed", "Isolated", "MergedWithPrevious", "MergedWithNext", "Contiguous").

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::tokenizer {

enum class SplitBehaviour { Removed, Isolated, MergedWithPrevious, MergedWithNext, Contiguous };

std::expected<SplitBehaviour, std::string> split_behaviour_named(std::string_view name);

using ByteRange = std::pair<std::size_t, std::size_t>;

// The non-empty ranges of a text of `size` bytes kept after splitting at `matches` (sorted,
// non-overlapping); `invert` swaps which ranges count as matches.
std::vector<ByteRange> split_ranges(std::size_t size, const std::vector<ByteRange>& matches, SplitBehaviour behaviour,
                                    bool invert);

}  // namespace kestrune::tokenizer
