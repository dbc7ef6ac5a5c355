#include "tx_git/run_git_forms.h"

#include "process/child_process.h"
#include "process/git_repository_env.h"
#include "process/secret_env.h"
#include "tx_git/run_git.h"

namespace tx_git {

std::optional<std::string> run_git_trimmed(std::string_view repo_dir, const std::vector<std::string>& args) {
  auto ran = run_git(repo_dir, args);
  if (!ran) return std::nullopt;
  return std::move(*ran);
}

std::optional<std::string> run_git_trimmed(const WorkTree& tree, const std::vector<std::string>& args) {
  auto ran = run_git(tree, args);
  if (!ran) return std::nullopt;
  return std::move(*ran);
}

std::expected<RawGitOutput, GitError> run_git_with_env(std::string_view repo_dir, const std::vector<std::string>& args,
                                                       std::string_view name, std::string_view value) {
  namespace process = kestrune::process;
  process::RunOptions options;
  options.working_dir = std::string(repo_dir);
  options.timeout = kGitTimeout;
  options.output_cap = kGitOutputCap;
  add_quiet_git_env(options);
  process::with_git_credentials(options);
  options.env.push_back({std::string(name), std::string(value)});
  auto ran = process::run("git", args, options);
  if (!ran) return std::unexpected(GitError::io(ran.error()));
  if (ran->ending == process::Ending::TimedOut) {
    return std::unexpected(
        GitError::io("git did not finish within " + std::to_string(kGitTimeout.count()) + " minutes and was stopped"));
  }
  RawGitOutput raw;
  raw.exit_code = ran->ending == process::Ending::Exited ? ran->exit_code : -1;
  raw.out = std::move(ran->out.bytes);
  raw.err = std::move(ran->err.bytes);
  return raw;
}

void add_quiet_git_env(kestrune::process::RunOptions& options) {
  // The folder a run is given is the repository it acts on, whatever this program inherited.
  kestrune::process::without_inherited_repository(options);
  options.env.push_back({"GIT_TERMINAL_PROMPT", "0"});
  options.env.push_back({"GIT_EDITOR", "true"});
  // The same as "-c core.fsmonitor=false -c core.hooksPath=/dev/null" on every run: a repository's
  // own configuration or hooks folder must not make the program run the commands it names.
  // core.quotePath=false: names outside ASCII come back as they are, not as octal escapes.
  options.env.push_back({"GIT_CONFIG_COUNT", "3"});
  options.env.push_back({"GIT_CONFIG_KEY_0", "core.fsmonitor"});
  options.env.push_back({"GIT_CONFIG_VALUE_0", "false"});
  options.env.push_back({"GIT_CONFIG_KEY_1", "core.hooksPath"});
  options.env.push_back({"GIT_CONFIG_VALUE_1", "/dev/null"});
  options.env.push_back({"GIT_CONFIG_KEY_2", "core.quotePath"});
  options.env.push_back({"GIT_CONFIG_VALUE_2", "false"});
}

}  // namespace tx_git
