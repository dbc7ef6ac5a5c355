#pragma once
// What the guard may read to judge one tool call: the names its words stand for (after the
// shell's expansions, and the file names git lists) and the folder entries it lists (a glob's
// folders, a reader's walk). One budget serves every word and command of the call, so that a call
// of many words costs no more than one of a single word; past it, the call is asked.

#include <cstddef>

namespace kestrune::commands::permissions {

inline constexpr std::size_t kMostNames = 256;
inline constexpr std::size_t kMostEntries = 20000;

struct ReadBudget {
  std::size_t names = kMostNames;
  std::size_t entries = kMostEntries;

  // False, and nothing taken, when the budget has none left.
  bool take_names(std::size_t count) {
    if (count > names) return false;
    names -= count;
    return true;
  }
  bool take_entry() {
    if (entries == 0) return false;
    --entries;
    return true;
  }
};

}  // namespace kestrune::commands::permissions
