#pragma once
// The repository picker's scan over several roots, on the blocking pool.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tx_git/git_records.h"

namespace kestrune::commands::git_ops {

// Where the picker looks when the page names no roots.
inline const std::vector<std::string> kDefaultScanRoots = {"~/Developer", "~/Projects", "~/code",     "~/repos",
                                                           "~/work",      "~/src",      "~/Documents"};
inline constexpr std::uint32_t kDefaultScanDepth = 4;

// The roots after tilde expansion, those that are no folder dropped.
std::vector<std::string> existing_scan_roots(const std::vector<std::string>& roots);

// Every repository below the roots, newest last commit first (stable, duplicates kept), or
// "Scan task failed: …" when the blocking task does not end normally.
std::expected<std::vector<tx_git::GitRepoInfo>, std::string> scan_repos_in(
    const std::optional<std::vector<std::string>>& roots, std::optional<std::uint32_t> max_depth);

}  // namespace kestrune::commands::git_ops
