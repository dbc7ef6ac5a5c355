#pragma once
// The git panel. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::git_ops {

extern const shell::Command git_is_repo_command, git_status_command, git_enhanced_status_command,
    git_sync_status_command, git_merge_status_command, git_current_branch_command, git_scan_repos_command,
    git_changed_files_command, git_diff_command;
extern const shell::Command git_branches_command, git_create_branch_command, git_delete_branch_command,
    git_rename_branch_command, git_checkout_branch_command;
extern const shell::Command git_commit_command, git_push_command, git_pull_command, git_fetch_command,
    git_tag_list_command, git_tag_create_command, git_tag_delete_command, git_remote_list_command;
extern const shell::Command git_log_command, git_log_graph_command, git_show_commit_command, git_file_diff_command,
    git_commit_file_diff_command, git_list_agent_checkpoints_command;
extern const shell::Command git_stage_command, git_unstage_command, git_discard_changes_command, git_stash_save_command,
    git_stash_list_command, git_stash_apply_command, git_stash_drop_command, git_reset_command, git_cherry_pick_command;
extern const shell::Command git_rebase_interactive_command, git_rebase_continue_command, git_rebase_abort_command,
    git_blame_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"git_blame", shell::Kind::Async, &git_blame_command},
    {"git_branches", shell::Kind::Async, &git_branches_command},
    {"git_changed_files", shell::Kind::Async, &git_changed_files_command},
    {"git_checkout_branch", shell::Kind::Async, &git_checkout_branch_command},
    {"git_cherry_pick", shell::Kind::Async, &git_cherry_pick_command},
    {"git_commit", shell::Kind::Async, &git_commit_command},
    {"git_commit_file_diff", shell::Kind::Async, &git_commit_file_diff_command},
    {"git_create_branch", shell::Kind::Async, &git_create_branch_command},
    {"git_current_branch", shell::Kind::Async, &git_current_branch_command},
    {"git_delete_branch", shell::Kind::Async, &git_delete_branch_command},
    {"git_diff", shell::Kind::Async, &git_diff_command},
    {"git_discard_changes", shell::Kind::Async, &git_discard_changes_command},
    {"git_enhanced_status", shell::Kind::Async, &git_enhanced_status_command},
    {"git_fetch", shell::Kind::Async, &git_fetch_command},
    {"git_file_diff", shell::Kind::Async, &git_file_diff_command},
    {"git_is_repo", shell::Kind::Async, &git_is_repo_command},
    {"git_list_agent_checkpoints", shell::Kind::Async, &git_list_agent_checkpoints_command},
    {"git_log", shell::Kind::Async, &git_log_command},
    {"git_log_graph", shell::Kind::Async, &git_log_graph_command},
    {"git_merge_status", shell::Kind::Async, &git_merge_status_command},
    {"git_pull", shell::Kind::Async, &git_pull_command},
    {"git_push", shell::Kind::Async, &git_push_command},
    {"git_rebase_abort", shell::Kind::Async, &git_rebase_abort_command},
    {"git_rebase_continue", shell::Kind::Async, &git_rebase_continue_command},
    {"git_rebase_interactive", shell::Kind::Async, &git_rebase_interactive_command},
    {"git_remote_list", shell::Kind::Async, &git_remote_list_command},
    {"git_rename_branch", shell::Kind::Async, &git_rename_branch_command},
    {"git_reset", shell::Kind::Async, &git_reset_command},
    {"git_scan_repos", shell::Kind::Async, &git_scan_repos_command},
    {"git_show_commit", shell::Kind::Async, &git_show_commit_command},
    {"git_stage", shell::Kind::Async, &git_stage_command},
    {"git_stash_apply", shell::Kind::Async, &git_stash_apply_command},
    {"git_stash_drop", shell::Kind::Async, &git_stash_drop_command},
    {"git_stash_list", shell::Kind::Async, &git_stash_list_command},
    {"git_stash_save", shell::Kind::Async, &git_stash_save_command},
    {"git_status", shell::Kind::Async, &git_status_command},
    {"git_sync_status", shell::Kind::Async, &git_sync_status_command},
    {"git_tag_create", shell::Kind::Async, &git_tag_create_command},
    {"git_tag_delete", shell::Kind::Async, &git_tag_delete_command},
    {"git_tag_list", shell::Kind::Async, &git_tag_list_command},
    {"git_unstage", shell::Kind::Async, &git_unstage_command},
};

}  // namespace kestrune::commands::git_ops
