#include "tx_git/run_git.h"

#include "base/utf8.h"
#include "process/child_process.h"
#include "tx_git/run_git_forms.h"

namespace tx_git {
namespace {

// What a run's standard output is taken as: text (invalid UTF-8 replaced), or the bytes git wrote,
// for a path git names, which is whatever the file system holds.
enum class Output { Text, Bytes };

std::expected<std::string, GitError> run_git_judged(std::string_view repo_dir, const std::vector<std::string>& args,
                                                    bool literal_paths, const WorkTree* tree = nullptr,
                                                    Output output = Output::Text) {
  using kestrune::base::to_utf8_lossy;
  using kestrune::base::trim_whitespace;
  namespace process = kestrune::process;

  process::RunOptions options = quiet_git_options(repo_dir);
  if (tree && !tree->git_dir.empty()) {
    // After the removal of the inherited ones: these name the repository git itself located.
    options.env.push_back({"GIT_DIR", tree->git_dir});
    options.env.push_back({"GIT_WORK_TREE", tree->top});
  }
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
    // Only the line feed git ends its last line with goes: a name may end in a blank, a carriage
    // return or a line feed of its own.
    std::string text = output == Output::Bytes ? result.out.bytes : to_utf8_lossy(result.out.bytes);
    if (text.ends_with('\n')) text.pop_back();
    return text;
  }
  // Some failures git explains on standard output only (a merge's conflicts, "nothing to commit").
  std::string error_text(trim_whitespace(to_utf8_lossy(result.err.bytes)));
  if (error_text.empty()) error_text = trim_whitespace(to_utf8_lossy(result.out.bytes));
  if (error_text.empty()) error_text = "Git command failed";
  return std::unexpected(GitError::command_failed(args, std::move(error_text)));
}

}  // namespace

std::expected<std::string, GitError> run_git(std::string_view repo_dir, const std::vector<std::string>& args) {
  return run_git_judged(repo_dir, args, false);
}

std::expected<std::string, GitError> run_git_for_path(std::string_view repo_dir, const std::vector<std::string>& args) {
  return run_git_judged(repo_dir, args, false, nullptr, Output::Bytes);
}

WorkTree locate_work_tree(std::string_view dir) {
  // Two runs: either folder's name may hold a line feed.
  auto top = run_git_for_path(dir, {"rev-parse", "--show-toplevel"});
  if (!top || top->empty()) return {std::string(dir), {}};
  auto git_dir = run_git_for_path(dir, {"rev-parse", "--absolute-git-dir"});
  if (!git_dir || git_dir->empty()) return {std::string(dir), {}};
  return {std::move(*top), std::move(*git_dir)};
}

std::expected<std::string, GitError> run_git(const WorkTree& tree, const std::vector<std::string>& args) {
  return run_git_judged(tree.top, args, false, &tree);
}

std::expected<std::string, GitError> run_git_on_paths(const WorkTree& tree, const std::vector<std::string>& args) {
  return run_git_judged(tree.top, args, true, &tree);
}

std::expected<std::string, GitError> run_git_on_paths(std::string_view repo_dir, const std::vector<std::string>& args) {
  return run_git_judged(repo_dir, args, true);
}

}  // namespace tx_git
