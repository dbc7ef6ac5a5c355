#pragma once
// Where git keeps a file of a work tree's repository, as a path the program can open.

#include <expected>
#include <filesystem>
#include <string_view>

#include "tx_git/git_error.h"

namespace tx_git {

// `rev-parse --git-path <name>` run in `repo_dir`: the work tree's own git folder for a state of
// its own (MERGE_HEAD, index), the common one for what its worktrees share, wherever a linked
// worktree or a separate git folder puts them. The bytes git named, joined to `repo_dir` when
// git answered relative to it; an empty answer is a Parse error.
std::expected<std::filesystem::path, GitError> git_path(std::string_view repo_dir, std::string_view name);

}  // namespace tx_git
