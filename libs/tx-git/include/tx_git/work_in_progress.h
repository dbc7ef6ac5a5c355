#pragma once
// What of the user's own work in a repository an operation that commits on the user's behalf
// must not take along: a merge, cherry-pick, revert, rebase or bisect that git stopped in the
// middle of (its conflict markers and state belong to it, not to a checkpoint), and changes the
// user staged.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tx_git/git_error.h"

namespace tx_git {

// What git is in the middle of in `repo_dir`'s work tree, as one sentence naming each part
// ("a merge is in progress (MERGE_HEAD); unmerged paths: a.txt"), or nothing. The state files
// are found where git itself keeps them for this work tree (`rev-parse --git-path`), so a linked
// worktree and a separate git folder are looked at in their own places; the unmerged paths are
// those of the whole work tree, named from its top, wherever in it `repo_dir` lies.
std::expected<std::optional<std::string>, GitError> stopped_operation(std::string_view repo_dir);

// The files whose staged content differs from HEAD's, joined by ", ", or nothing: the whole
// index, a submodule whose recorded commit changed among them even where the configuration
// tells git to ignore it, as a commit takes it.
std::expected<std::optional<std::string>, GitError> staged_files(std::string_view repo_dir);

}  // namespace tx_git
