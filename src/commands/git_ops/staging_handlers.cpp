// Staging, discarding, stashes, reset and cherry-pick.
#include "commands/git_ops/git_ops_args.h"
#include "commands/git_ops/git_ops_command_table.h"
#include "commands/git_ops/git_result.h"
#include "shell/bind.h"
#include "tx_git/changes.h"
#include "tx_git/stash_tags.h"

namespace kestrune::commands::git_ops {

const shell::Command git_stage_command =
    shell::bind<[](GitFilePathsArgs args) { return shown(tx_git::stage(args.repo_path, args.file_paths)); }>;
const shell::Command git_unstage_command =
    shell::bind<[](GitFilePathsArgs args) { return shown(tx_git::unstage(args.repo_path, args.file_paths)); }>;
const shell::Command git_discard_changes_command =
    shell::bind<[](GitFilePathsArgs args) { return shown(tx_git::discard_changes(args.repo_path, args.file_paths)); }>;
const shell::Command git_stash_save_command = shell::bind<[](GitStashSaveArgs args) {
  return confirmed(tx_git::stash_save(args.repo_path, args.message.value_or("")), "Stash saved");
}>;
const shell::Command git_stash_list_command =
    shell::bind<[](GitRepoArgs args) { return tx_git::stash_list(args.repo_path); }>;
const shell::Command git_stash_apply_command = shell::bind<[](GitStashIndexArgs args) {
  return confirmed(tx_git::stash_apply(args.repo_path, args.index),
                   "Applied stash@{" + std::to_string(args.index) + "}");
}>;
const shell::Command git_stash_drop_command = shell::bind<[](GitStashIndexArgs args) {
  return confirmed(tx_git::stash_drop(args.repo_path, args.index),
                   "Dropped stash@{" + std::to_string(args.index) + "}");
}>;
const shell::Command git_reset_command = shell::bind<[](GitResetArgs args) {
  return confirmed(tx_git::reset(args.repo_path, args.target, args.mode),
                   "Reset to " + args.target + " (" + args.mode + ")");
}>;
const shell::Command git_cherry_pick_command = shell::bind<[](GitCherryPickArgs args) {
  return confirmed(tx_git::cherry_pick(args.repo_path, args.commit_sha, args.no_commit.value_or(false)),
                   "Cherry-picked " + args.commit_sha);
}>;

}  // namespace kestrune::commands::git_ops
