#pragma once
// Repository status, upstream sync, remotes, push and fetch. The reading operations never fail:
// a failed git run leaves its part of the answer at its default.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tx_git/git_error.h"
#include "tx_git/git_records.h"

namespace tx_git {

// "status --porcelain=v2 --branch -z" and the stash count.
GitEnhancedStatus enhanced_status(std::string_view repo_dir);
// Reads porcelain v2 status in its "-z" form (with branch headers) into `status`.
void read_porcelain_v2(std::string_view output, GitEnhancedStatus& status);

GitStatusCounts status(std::string_view repo_dir);
GitSyncStatus sync_status(std::string_view repo_dir);
// One record per remote name, sorted by name.
std::vector<GitRemote> remote_list(std::string_view repo_dir);
// Pushes only when the upstream lacks commits of HEAD; failures are reported inside the result.
GitPushResult push(std::string_view repo_dir, std::string_view remote, std::string_view branch);
std::expected<std::string, GitError> fetch(std::string_view repo_dir, std::string_view remote, bool prune);

}  // namespace tx_git
