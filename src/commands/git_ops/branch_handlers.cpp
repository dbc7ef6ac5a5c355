// The branch commands: list, create, delete, rename and switch, each confirmed in its own words.
#include "commands/git_ops/git_ops_args.h"
#include "commands/git_ops/git_ops_command_table.h"
#include "commands/git_ops/git_result.h"
#include "shell/bind.h"
#include "tx_git/history.h"
#include "tx_git/run_git.h"

namespace kestrune::commands::git_ops {

const shell::Command git_branches_command =
    shell::bind<[](GitRepoArgs args) { return tx_git::list_branches(args.repo_path); }>;
const shell::Command git_create_branch_command = shell::bind<[](GitCreateBranchArgs args) {
  return confirmed(tx_git::create_branch(args.repo_path, args.branch_name, args.start_point),
                   "Switched to new branch '" + args.branch_name + "'");
}>;
const shell::Command git_delete_branch_command = shell::bind<[](GitDeleteBranchArgs args) {
  return confirmed(
      tx_git::run_git(args.repo_path, {"branch", args.force ? "-D" : "-d", "--end-of-options", args.branch_name}),
      "Deleted branch '" + args.branch_name + "'");
}>;
const shell::Command git_rename_branch_command = shell::bind<[](GitRenameBranchArgs args) {
  return confirmed(tx_git::run_git(args.repo_path, {"branch", "-m", "--end-of-options", args.old_name, args.new_name}),
                   "Renamed branch '" + args.old_name + "' to '" + args.new_name + "'");
}>;
// "switch" only ever changes branches: a name that is no branch is git's error, never a
// checkout of paths over the work tree.
const shell::Command git_checkout_branch_command = shell::bind<[](GitBranchNameArgs args) {
  return confirmed(tx_git::run_git(args.repo_path, {"switch", "--end-of-options", args.branch_name}),
                   "Switched to branch '" + args.branch_name + "'");
}>;

}  // namespace kestrune::commands::git_ops
