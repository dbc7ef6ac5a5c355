#pragma once
// The git work of an arena: the source repository, one worktree per agent, the agents'
// commits, their differences from the source branch and the winner's merge.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/worktree/arena_records.h"
#include "tx_git/session.h"

namespace kestrune::commands::worktree {

// A repository with a first commit; its checked-out branch ("" on a detached HEAD).
std::expected<std::string, std::string> ensure_source_repo(std::string_view folder);

// `git worktree add <path> -b <branch>` in the source repository.
std::expected<void, std::string> git_worktree_add(std::string_view repo, std::string_view path,
                                                  std::string_view branch);

// Commits everything in the worktree under the arena agent's identity (on the commit, not in
// the configuration); the new commit's hash, or nothing (clean tree or a failed step).
std::optional<std::string> commit_agent_work(std::string_view worktree, std::string_view message);

std::expected<std::string, std::string> squash_into_base(std::string_view repo, std::string_view base_branch,
                                                         std::string_view agent_branch, bool squash);

tx_git::DiffSummary diff_stat(std::string_view worktree, std::string_view base_branch);

// The files changed from `base_branch` to the worktree's HEAD, in numstat order.
std::vector<AgentDiffFile> diff_files(std::string_view worktree, std::string_view base_branch);

// Removes the worktree (and, unless kept, its branch); every failure is ignored.
void remove_agent_worktree(std::string_view repo, const ArenaAgent& agent, bool keep_branch);

}  // namespace kestrune::commands::worktree
