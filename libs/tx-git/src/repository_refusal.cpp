#include "tx_git/repository_refusal.h"

#include "base/utf8.h"
#include "process/child_process.h"
#include "tx_git/run_git.h"
#include "tx_git/run_git_forms.h"

namespace tx_git {
namespace {

// What git finds from `dir` with every setting that refuses or hides a repository lifted: every
// folder taken as safe, a bare repository found like any other (both on the command line, which
// git honours for them), and, when `past_ceiling`, no GIT_CEILING_DIRECTORIES to stop its search.
// Only a look: rev-parse runs nothing the repository's configuration names.
std::optional<std::string> found_with_all_let_in(std::string_view dir, bool past_ceiling) {
  namespace process = kestrune::process;
  process::RunOptions options = quiet_git_options(dir);
  if (past_ceiling) options.env.push_back({"GIT_CEILING_DIRECTORIES", std::nullopt});
  const std::vector<std::string> args = {"-c", "safe.directory=*", "-c", "safe.bareRepository=all",
                                         "rev-parse", "--absolute-git-dir"};
  auto ran = process::run("git", args, options);
  if (!ran || !ran->succeeded()) return std::nullopt;
  std::string found = kestrune::base::to_utf8_lossy(ran->out.bytes);
  if (found.ends_with('\n')) found.pop_back();
  return found;
}

}  // namespace

std::optional<GitError> refused_repository(std::string_view dir) {
  auto found = run_git(dir, {"rev-parse", "--git-dir"});
  if (found || found.error().kind != GitError::Kind::CommandFailed) return std::nullopt;
  const auto hidden = found_with_all_let_in(dir, true);
  if (!hidden) return std::nullopt;
  // Refused for its owner or as a bare repository, git's own error says so and what lets it in.
  if (found_with_all_let_in(dir, false)) return std::move(found.error());
  // Only the ceiling hid it: git says no more than "not a git repository".
  found.error().message += "\nThis folder lies inside the repository at '" + *hidden +
                           "', which GIT_CEILING_DIRECTORIES hides from git here. Open the repository's own "
                           "folder, or take that folder out of GIT_CEILING_DIRECTORIES.";
  return std::move(found.error());
}

}  // namespace tx_git
