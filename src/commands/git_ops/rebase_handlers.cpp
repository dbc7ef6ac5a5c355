// Interactive rebase, continuing or abandoning a rebase under way, and blame.
#include "commands/git_ops/git_ops_args.h"
#include "commands/git_ops/git_ops_command_table.h"
#include "commands/git_ops/git_result.h"
#include "shell/bind.h"
#include "tx_git/blame.h"
#include "tx_git/rebase.h"
#include "tx_git/run_git.h"

namespace kestrune::commands::git_ops {

const shell::Command git_rebase_interactive_command = shell::bind<[](GitRebaseArgs args) {
  return shown(tx_git::rebase_interactive(args.repo_path, args.base_sha, args.actions));
}>;
const shell::Command git_rebase_continue_command = shell::bind<[](GitRepoArgs args) {
  return confirmed(tx_git::rebase_continue(args.repo_path), "Rebase continued");
}>;
const shell::Command git_rebase_abort_command = shell::bind<[](GitRepoArgs args) {
  return confirmed(tx_git::run_git(args.repo_path, {"rebase", "--abort"}), "Rebase aborted");
}>;
const shell::Command git_blame_command = shell::bind<[](GitBlameArgs args) {
  return shown(tx_git::blame(args.repo_path, args.file_path, args.start_line, args.end_line));
}>;

}  // namespace kestrune::commands::git_ops
