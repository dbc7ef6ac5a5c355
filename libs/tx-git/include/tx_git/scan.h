#pragma once
// Finds the git repositories below a folder for the repository picker.

#include <cstdint>
#include <string_view>
#include <vector>

#include "tx_git/git_records.h"

namespace tx_git {

// Walks `root` (its entries at depth 0) down to `max_depth`, following folder links but entering
// each folder once, skipping hidden and dependency, build and media folders, and stopping at every
// folder holding a ".git" folder. Sorted by last commit date, newest first (stable). Never fails.
std::vector<GitRepoInfo> scan_repos(std::string_view root, std::uint32_t max_depth);

// Four git runs describing the repository at `path`.
GitRepoInfo describe_repo(const std::string& path, std::string name);

}  // namespace tx_git
