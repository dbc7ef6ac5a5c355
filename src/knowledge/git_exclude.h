#pragma once
// Files the program keeps inside a user's git work tree (session logs, a running mission's
// journal) are listed in that repository's local exclude file (never a shared .gitignore), so
// they neither show up as untracked files nor go into the checkpoints' `git add -A`. Best
// effort: a folder outside git, or an exclude file that cannot be written, changes nothing.

#include <filesystem>
#include <string_view>

namespace kestrune::knowledge {

// Adds the pattern `below` (gitignore syntax, relative to `sandbox`) once.
void exclude_from_git(const std::filesystem::path& sandbox, std::string_view below);

}  // namespace kestrune::knowledge
