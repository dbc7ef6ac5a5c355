#pragma once
// A word as the shell hands it to the program: its brace expansions ("{a,b}", "{1..3}") and then
// the file names each glob ("*", "?", "[...]") stands for, listed in the project folder where the
// command runs; a glob that matches nothing stays itself, as the shell leaves it. Reads the file
// system, within the call's budget: the names made count against its names, each folder entry a
// glob lists against its entries, and the listing stops where the budget ends.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/permissions/read_budget.h"

namespace kestrune::commands::permissions {

// The names, or nothing when the guard cannot tell them: more than the budget leaves, a word too
// long or with too many braces to expand, or a glob without a project folder to list it in.
std::optional<std::vector<std::string>> expand_word(std::string_view word, std::string_view project,
                                                    ReadBudget& budget);

// The brace expansions alone, which read no file; nothing past `most` names or the bounds above.
std::optional<std::vector<std::string>> expand_braces_of(std::string_view word, std::size_t most);

}  // namespace kestrune::commands::permissions
