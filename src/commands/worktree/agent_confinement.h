#pragma once
// Arena agents' programs run inside bubblewrap where it works (process/confinement.h): their
// worktree writable, the rest of the system read-only, the users' folders and temporary folders
// replaced by empty ones, HOME a private folder that goes away with the program.

#include <string>
#include <string_view>
#include <vector>

#include "process/confinement.h"

namespace kestrune::commands::worktree {

using process::confinement_available;

// The bwrap options that confine a program in `worktree` as above (process::run_in_bubblewrap
// starts it in there). The worktree's ".git" link stays read-only, the repository's own git folder
// is visible read-only (the agent may read its history), and `hidden` (the user's HOME) is
// replaced by an empty folder. Arena agents keep the network: their test suites may fetch what
// they build with.
std::vector<std::string> confined_options(std::string_view worktree, std::string_view hidden);

}  // namespace kestrune::commands::worktree
