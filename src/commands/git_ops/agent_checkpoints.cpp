#include "commands/git_ops/agent_checkpoints.h"

#include <algorithm>
#include <iterator>

#include "tx_git/commit_line.h"
#include "tx_git/history.h"
#include "tx_git/run_git.h"

namespace kestrune::commands::git_ops {

std::vector<GitAgentCheckpoint> list_agent_checkpoints(std::string_view repo_dir) {
  std::vector<GitAgentCheckpoint> checkpoints;
  for (const auto& branch : tx_git::list_branches(repo_dir)) {
    if (branch.is_remote) continue;
    const auto markers = std::ranges::find_if(
        kCheckpointMarkers, [&](const auto& family) { return branch.name.starts_with(family.branch_prefix); });
    if (markers == std::end(kCheckpointMarkers)) continue;
    // The full ref: a tag of the same name must not stand in for the branch.
    auto ran = tx_git::run_git(repo_dir, {"log", std::string(tx_git::kCommitRecords),
                                          std::string(tx_git::kCommitFormat),
                                          "--grep=" + std::string(markers->commit_marker), "--end-of-options",
                                          "refs/heads/" + branch.name});
    if (!ran) continue;
    for (auto& commit : tx_git::parse_commit_records(*ran))
      checkpoints.push_back({std::move(commit.sha), std::move(commit.short_sha), std::move(commit.message),
                             std::move(commit.author), std::move(commit.date), branch.name});
  }
  std::stable_sort(checkpoints.begin(), checkpoints.end(),
                   [](const auto& a, const auto& b) { return a.date > b.date; });
  return checkpoints;
}

}  // namespace kestrune::commands::git_ops
