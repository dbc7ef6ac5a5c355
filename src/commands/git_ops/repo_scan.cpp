#include "commands/git_ops/repo_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>

#include "platform/paths.h"
#include "runtime/task_pool.h"
#include "tx_git/scan.h"

namespace kestrune::commands::git_ops {

std::vector<std::string> existing_scan_roots(const std::vector<std::string>& roots) {
  std::vector<std::string> kept;
  for (const auto& root : roots) {
    auto expanded = platform::expand_tilde(root);
    struct stat info {};
    if (::stat(expanded.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) kept.push_back(std::move(expanded));
  }
  return kept;
}

std::expected<std::vector<tx_git::GitRepoInfo>, std::string> scan_repos_in(
    const std::optional<std::vector<std::string>>& roots, std::optional<std::uint32_t> max_depth) {
  auto kept = existing_scan_roots(roots.value_or(kDefaultScanRoots));
  const std::uint32_t depth = max_depth.value_or(kDefaultScanDepth);
  auto scan = runtime::spawn_blocking_with_result([kept = std::move(kept), depth] {
    std::vector<tx_git::GitRepoInfo> found;
    for (const auto& root : kept) {
      auto repos = tx_git::scan_repos(root, depth);
      found.insert(found.end(), std::make_move_iterator(repos.begin()), std::make_move_iterator(repos.end()));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.last_commit_date > b.last_commit_date; });
    return found;
  });
  try {
    return scan.get();
  } catch (const std::exception& failure) {
    return std::unexpected(std::string("Scan task failed: ") + failure.what());
  }
}

}  // namespace kestrune::commands::git_ops
