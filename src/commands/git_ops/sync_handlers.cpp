// Commit, push, pull, fetch, tags and remotes.
#include "commands/git_ops/git_ops_args.h"
#include "commands/git_ops/git_ops_command_table.h"
#include "commands/git_ops/git_result.h"
#include "shell/bind.h"
#include "tx_git/changes.h"
#include "tx_git/run_git.h"
#include "tx_git/stash_tags.h"
#include "tx_git/status.h"

namespace kestrune::commands::git_ops {

const shell::Command git_commit_command =
    shell::bind<[](GitCommitArgs args) { return tx_git::commit(args.repo_path, args.message); }>;
const shell::Command git_push_command =
    shell::bind<[](GitRepoArgs args) { return tx_git::push(args.repo_path, "origin", "HEAD"); }>;
const shell::Command git_pull_command =
    shell::bind<[](GitRepoArgs args) { return shown(tx_git::run_git(args.repo_path, {"pull"})); }>;
const shell::Command git_fetch_command = shell::bind<[](GitFetchArgs args) {
  return shown(tx_git::fetch(args.repo_path, args.remote.value_or("origin"), args.prune.value_or(false)));
}>;
const shell::Command git_tag_list_command =
    shell::bind<[](GitRepoArgs args) { return tx_git::tag_list(args.repo_path); }>;
const shell::Command git_tag_create_command = shell::bind<[](GitTagCreateArgs args) {
  return confirmed(tx_git::tag_create(args.repo_path, args.name, args.message, args.commit),
                   "Created tag '" + args.name + "'");
}>;
const shell::Command git_tag_delete_command = shell::bind<[](GitTagNameArgs args) {
  return confirmed(tx_git::run_git(args.repo_path, {"tag", "-d", "--end-of-options", args.name}),
                   "Deleted tag '" + args.name + "'");
}>;
const shell::Command git_remote_list_command =
    shell::bind<[](GitRepoArgs args) { return tx_git::remote_list(args.repo_path); }>;

}  // namespace kestrune::commands::git_ops
