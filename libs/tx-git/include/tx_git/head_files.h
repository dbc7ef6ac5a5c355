#pragma once
// What HEAD names, read from the repository's own files instead of asking git: a checkpoint
// learns its new commit's hash without a further process.

#include <optional>
#include <string>
#include <string_view>

namespace tx_git {

// The full hash HEAD names when `repo_dir` is the top of a work tree whose refs are plain files
// (a .git folder, or a .git file naming a linked work tree's folder); none for anything else (a
// subfolder, packed or other ref stores, an unborn branch), where the caller asks git instead.
std::optional<std::string> head_hash_from_files(std::string_view repo_dir);

// The abbreviated hash in `git commit`'s summary line ("[main 1a2b3c4] subject", also with
// "(root-commit)" or "detached HEAD"): the token before a "]" that begins `full_hash`.
std::optional<std::string> short_hash_in_summary(std::string_view commit_output, std::string_view full_hash);

}  // namespace tx_git
