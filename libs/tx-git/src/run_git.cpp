#include "tx_git/run_git.h"

#include "base/utf8.h"
#include "process/child_process.h"
#include "process/secret_env.h"
#include "tx_git/run_git_forms.h"

namespace tx_git {
namespace {

std::expected<std::string, GitError> run_git_judged(std::string_view repo_dir, const std::vector<std::string>& args,
                                                    bool literal_paths) {
  using kestrune::base::to_utf8_lossy;
  using kestrune::base::trim_whitespace;
  namespace process = kestrune::process;

  process::RunOptions options;
  options.working_dir = std::string(repo_dir);
  options.timeout = kGitTimeout;
  options.output_cap = kGitOutputCap;
  add_quiet_git_env(options);
  process::with_git_credentials(options);
  if (literal_paths) {
    options.env.push_back({"GIT_LITERAL_PATHSPECS", "1"});
    // git refuses the literal setting beside any other global one a user's environment may hold.
    for (const char* other : {"GIT_GLOB_PATHSPECS", "GIT_NOGLOB_PATHSPECS", "GIT_ICASE_PATHSPECS"})
      options.env.push_back({other, std::nullopt});
  }
  auto ran = process::run("git", args, options);
  if (!ran) return std::unexpected(GitError::io(ran.error()));

  const process::RunResult& result = *ran;
  if (result.ending == process::Ending::TimedOut) {
    return std::unexpected(GitError::io("git did not finish within " + std::to_string(kGitTimeout.count()) +
                                        " minutes and was stopped"));
  }
  if (result.succeeded()) {
    if (result.out.truncated) {
      return std::unexpected(GitError::io("git output is larger than " +
                                          std::to_string(kGitOutputCap / (1024 * 1024)) + " MiB"));
    }
    // Only the line ends after the last line go: a name may start or end with a blank.
    std::string text = to_utf8_lossy(result.out.bytes);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  std::string error_text(trim_whitespace(to_utf8_lossy(result.err.bytes)));
  if (error_text.empty()) error_text = "Git command failed";
  return std::unexpected(GitError::command_failed(args, std::move(error_text)));
}

}  // namespace

std::expected<std::string, GitError> run_git(std::string_view repo_dir, const std::vector<std::string>& args) {
  return run_git_judged(repo_dir, args, false);
}

std::string work_tree_top(std::string_view dir) {
  auto top = run_git(dir, {"rev-parse", "--show-toplevel"});
  if (!top || top->empty()) return std::string(dir);
  return std::move(*top);
}

std::expected<std::string, GitError> run_git_on_paths(std::string_view repo_dir, const std::vector<std::string>& args) {
  return run_git_judged(repo_dir, args, true);
}

}  // namespace tx_git
