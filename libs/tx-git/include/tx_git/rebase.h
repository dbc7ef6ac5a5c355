#pragma once
// Interactive rebase from a finished list of steps, and the state of a rebase or merge under way.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tx_git/git_error.h"
#include "tx_git/git_records.h"

namespace tx_git {

// One line per step: "pick", "drop", "fixup" or "squash" as given, any other action as "pick";
// each line ends with a line feed (an empty list gives one line feed).
std::string rebase_todo_text(const std::vector<RebaseAction>& steps);

// Runs "rebase -i <base>" with git's sequence editor replaced by a copy of the todo list, which
// lives in a fresh temporary file outside the repository for this run only. A squash's commit keeps
// every line of the user's messages that git by hand keeps, and no comment line of git's
// (message_comments.h). A rebase git ends
// with a failure is aborted and answered with success false and git's reason (its standard
// error, or its standard output when it wrote nothing there); the error is for a step hash that
// is not 4 to 64 hexadecimal digits, a todo file that cannot be written, or git not starting.
std::expected<GitRebaseResult, GitError> rebase_interactive(std::string_view repo_dir, std::string_view base,
                                                            const std::vector<RebaseAction>& steps);

// Runs "rebase --continue" on the rebase under way; git's standard output, or its failure as run_git
// gives one. The commit it makes of a message git hands the editor (the commit it stopped at, a
// squash) keeps every line of the user's that git by hand keeps, and no comment line of git's.
std::expected<std::string, GitError> rebase_continue(std::string_view repo_dir);

// Read from the state folders and files in the repository's ".git" folder; never fails.
GitOperationProgress merge_status(std::string_view repo_dir);

}  // namespace tx_git
