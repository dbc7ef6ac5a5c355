#pragma once
// Branches and history: the branch list, a new branch, the log, the commit graph over all
// references and one commit with its per-file line counts.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tx_git/git_error.h"
#include "tx_git/git_records.h"

namespace tx_git {

// "checkout -b <name>", or "switch -c <name> --end-of-options <start>": the new branch becomes the
// current one.
std::expected<void, GitError> create_branch(std::string_view repo_dir, std::string_view name,
                                            const std::optional<std::string>& start_point);
// Local branches in git's order, then remote-tracking ones; a remote's symbolic HEAD is left out.
std::vector<GitBranch> list_branches(std::string_view repo_dir);
std::vector<GitCommitInfo> log(std::string_view repo_dir, std::uint32_t limit);
std::vector<GitGraphCommit> log_graph(std::string_view repo_dir, std::uint32_t limit);
// Seven fields: sha, short sha, parents, decorations, subject, author, date.
std::optional<GitGraphCommit> parse_graph_line(std::string_view line, char separator = '|');
std::expected<GitCommitDetail, GitError> show_commit(std::string_view repo_dir, std::string_view revision);

}  // namespace tx_git
