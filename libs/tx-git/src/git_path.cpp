#include "tx_git/git_path.h"

#include <string>
#include <utility>

#include "tx_git/run_git.h"

namespace tx_git {

std::expected<std::filesystem::path, GitError> git_path(std::string_view repo_dir, std::string_view name) {
  // One run for one name: a path git prints may itself hold a line feed.
  auto named = run_git_for_path(repo_dir, {"rev-parse", "--git-path", std::string(name)});
  if (!named) return std::unexpected(std::move(named.error()));
  // Joined to the folder, no answer would name the folder itself.
  if (named->empty()) return std::unexpected(GitError::parse("git named no path for " + std::string(name)));
  std::filesystem::path path(std::move(*named));
  if (path.is_relative()) path = std::filesystem::path(repo_dir) / path;
  return path;
}

}  // namespace tx_git
