#pragma once
// Listing, reading and cloning repositories.

#include <expected>
#include <string>
#include <vector>

#include "commands/github/github_args.h"
#include "commands/github/github_repo.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::github {

// "/user/repos?page=…&per_page=…&sort=…&visibility=…&direction=desc" with the defaults filled in.
std::string list_repos_path(const GitHubListReposArgs& args);

std::expected<std::vector<GitHubRepo>, std::string> list_repos(const GitHubListReposArgs& args, state::AppState& state);
std::expected<GitHubRepo, std::string> repo_info(const GitHubRepoInfoArgs& args, state::AppState& state);
// `git clone` on the blocking pool: the target folder, or "git clone failed: …".
std::expected<std::string, std::string> clone_repo(const GitHubCloneArgs& args);

}  // namespace kestrune::commands::github
