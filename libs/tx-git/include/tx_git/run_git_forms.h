#pragma once
// The two other forms of the runner: one whose failure only means "not available", and one that
// adds an environment variable and hands back the raw run for the caller to judge.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tx_git/git_error.h"

namespace kestrune::process {
struct RunOptions;
}

namespace tx_git {

struct WorkTree;

// What git left behind, undecoded and unjudged.
struct RawGitOutput {
  int exit_code = -1;  // -1 when git ended by a signal or was stopped
  std::string out;
  std::string err;
};

// run_git's text, or nothing on any failure (the error is dropped without a trace).
std::optional<std::string> run_git_trimmed(std::string_view repo_dir, const std::vector<std::string>& args);
std::optional<std::string> run_git_trimmed(const WorkTree& tree, const std::vector<std::string>& args);

// Runs git as run_git does, with `name`=`value` added to the environment; the raw output
// whatever the exit status, or an Io error when git could not be started.
std::expected<RawGitOutput, GitError> run_git_with_env(std::string_view repo_dir, const std::vector<std::string>& args,
                                                       std::string_view name, std::string_view value);

// Adds GIT_TERMINAL_PROMPT=0, so no git run of this layer waits on a credential prompt, and a
// GIT_EDITOR that waits on no one: it takes the comment lines out of the message git hands it (a
// rebase's squash, a rebase continued), by `git stripspace --strip-comments`, as git cleans an
// edited message by default, so a user's commit.cleanup that keeps comment lines for a person to
// take out (whitespace, scissors, verbatim) never puts git's own text in a commit; the runs that
// hand it a message set the comment character that begins git's lines alone (message_comments.h).
// Gives back what the start took out for git (process::with_git_credentials), the user's own
// settings whole among it. Then adds the program's own settings after the user's, in
// GIT_CONFIG_PARAMETERS as `git -c` does, so they win whatever GIT_CONFIG_COUNT says: the
// file-system monitor and the hooks off (core.fsmonitor=false, core.hooksPath=/dev/null), so a
// repository's configuration runs nothing of its own, core.quotePath=false, so names outside ASCII
// are not escaped in git's text, color.ui=false, so its text holds no colour's escapes, and the
// settings that would change the text the layer parses: log.showSignature=false, column.ui=never,
// i18n.commitEncoding and i18n.logOutputEncoding UTF-8, status.showUntrackedFiles=normal,
// diff.noprefix, diff.mnemonicPrefix and diff.relative false, and commit.verbose=false, so no diff
// stands below a message the editor cleans. That does not outrank a user's color.diff=always, and
// no setting stops diff.external or GIT_EXTERNAL_DIFF from putting another program's output in a
// patch's place: every patch and change summary (--stat) the layer reads or shows is run with
// --no-color and --no-ext-diff besides. Removes the inherited variables that would point git at
// another repository (GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE and the rest of
// process/git_repository_env.h), so a run acts on the repository of its folder.
void add_quiet_git_env(kestrune::process::RunOptions& options);

// The options every run of this layer starts from: the folder, the time limit, the output cap and
// add_quiet_git_env's environment.
kestrune::process::RunOptions quiet_git_options(std::string_view repo_dir);

// Runs git with options its caller prepared (add_quiet_git_env among them); the raw output
// whatever the exit status, or an Io error when git could not be started or ran out of time.
std::expected<RawGitOutput, GitError> run_git_raw(const std::vector<std::string>& args,
                                                  const kestrune::process::RunOptions& options);

}  // namespace tx_git
