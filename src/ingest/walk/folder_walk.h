#pragma once
// Walks a folder the way a gitignore-aware search tool does by default: hidden entries skipped;
// ".ignore" files everywhere; ".gitignore" files, the repository's info/exclude and the global
// excludes file only inside a git work tree; ignore files of the folder's parents too; links not
// followed; a depth limit. Deeper ignore files win over shallower ones, ".ignore" over
// ".gitignore" in one folder, then info/exclude, then the global file. Unreadable folders are
// passed over without a word.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "base/ignore_rules.h"
#include "process/git_excludes_file.h"

namespace kestrune::ingest::walk {

struct WalkOptions {
  std::size_t max_depth = 50;  // levels below the folder
};

// Regular files (not links), in no particular order; paths are the folder joined with the
// entry's relative path. A missing folder gives none.
std::vector<std::filesystem::path> walk_files(const std::filesystem::path& folder, WalkOptions options = {});

// The global excludes file git would use (process/git_excludes_file.h).
using process::global_excludes_file;

}  // namespace kestrune::ingest::walk
