#include "tx_git/run_git_forms.h"

#include <cstdlib>

#include "base/hidden_environment.h"
#include "process/child_process.h"
#include "process/git_repository_env.h"
#include "process/secret_env.h"
#include "tx_git/run_git.h"

namespace tx_git {
namespace {

// The editor of every run. No person waits at it: the message git hands it (a rebase's squash of
// messages, the commit a rebase makes once continued after a stop) comes back as a person leaves
// it who saves it after taking out git's comment lines, by git's own stripspace in git's default
// cleanup of an edited message. The user's commit.cleanup then takes it as it takes their own
// messages: "whitespace", "scissors" and "verbatim" keep comment lines for the person to take
// out, and would put git's help text and the names of the squashed commits in the commit. The
// runs that hand it a message choose the comment character so that it begins git's lines and
// none of the user's that their cleanup keeps (message_comments.h).
constexpr std::string_view kMessageEditor =
    "f() { git stripspace --strip-comments <\"$1\" >\"$1.cleaned\" && mv -f \"$1.cleaned\" \"$1\"; }; f";

// GIT_CONFIG_PARAMETERS as the user set it, whether or not the start took it out.
std::string users_git_parameters() {
  if (auto hidden = kestrune::base::hidden_environment_value("GIT_CONFIG_PARAMETERS")) return std::move(*hidden);
  const char* inherited = std::getenv("GIT_CONFIG_PARAMETERS");
  return inherited ? inherited : "";
}

}  // namespace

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
  process::RunOptions options = quiet_git_options(repo_dir);
  options.env.push_back({std::string(name), std::string(value)});
  return run_git_raw(args, options);
}

kestrune::process::RunOptions quiet_git_options(std::string_view repo_dir) {
  kestrune::process::RunOptions options;
  options.working_dir = std::string(repo_dir);
  options.timeout = kGitTimeout;
  options.output_cap = kGitOutputCap;
  add_quiet_git_env(options);
  return options;
}

std::expected<RawGitOutput, GitError> run_git_raw(const std::vector<std::string>& args,
                                                  const kestrune::process::RunOptions& options) {
  namespace process = kestrune::process;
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
  namespace process = kestrune::process;
  // The folder a run is given is the repository it acts on, whatever this program inherited.
  process::without_inherited_repository(options);
  options.env.push_back({"GIT_TERMINAL_PROMPT", "0"});
  options.env.push_back({"GIT_EDITOR", std::string(kMessageEditor)});
  // What the start took out for git: the tokens of git's hosts, the proxies, and the user's own
  // settings as the user set them (GIT_CONFIG_COUNT's values, GIT_CONFIG_PARAMETERS).
  process::with_git_credentials(options);
  // The program's settings go where `git -c` puts them, after the user's: git reads them after
  // every pair of GIT_CONFIG_COUNT, whatever its count, and the last one read wins. A
  // repository's own configuration or hooks folder must not make the program run the commands it
  // names; names outside ASCII come back as they are, not as octal escapes; the text the program
  // reads holds no colour's escapes. The rest keep the text the layer parses in the form it
  // reads, whatever the user keeps for their own terminal: no signature check printed before a
  // log's record, no listing of branches or tags folded into columns, messages in UTF-8 both ways
  // (a commit of the program's own is labelled so, and every log record is given so), untracked
  // files listed in status as git lists them by default (the page stages them from there), the
  // patches' "a/" and "b/" prefixes and whole-tree paths. The user's comment character stays:
  // git strips the user's messages by it as it does by hand. No diff is put below a message
  // handed to the editor (commit.verbose), where its lines would be no comment and stay in the
  // commit.
  constexpr std::string_view kOwnSettings =
      "'core.fsmonitor'='false' 'core.hooksPath'='/dev/null' 'core.quotePath'='false' 'color.ui'='false' "
      "'log.showSignature'='false' 'column.ui'='never' 'i18n.commitEncoding'='UTF-8' "
      "'i18n.logOutputEncoding'='UTF-8' 'status.showUntrackedFiles'='normal' 'diff.noprefix'='false' "
      "'diff.mnemonicPrefix'='false' 'diff.relative'='false' 'commit.verbose'='false'";
  std::string settings = users_git_parameters();
  if (!settings.empty()) settings += ' ';
  settings += kOwnSettings;
  options.env.push_back({"GIT_CONFIG_PARAMETERS", std::move(settings)});
}

}  // namespace tx_git
