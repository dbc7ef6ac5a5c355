#pragma once
// Agent sessions on a branch of their own, and the three operations of competing agents that
// work in separate worktrees of one repository: a repository with a first commit, the
// difference of a copy against its base, and the merge of the chosen copy.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "tx_git/checkpoint.h"
#include "tx_git/git_error.h"

namespace tx_git {

struct SessionInfo {
  bool is_git_repo = false;
  std::optional<std::string> branch;
  std::optional<std::string> initial_hash;
  std::vector<Checkpoint> checkpoints;
  std::uint64_t total_files_changed = 0;
  // The branch the checked-out session branch was started from, as its start recorded it.
  // Defaulted, so the array form written before it was known still reads.
  std::optional<std::string> started_from;
  // For a session started on a detached HEAD instead: the commit it was at, which its end takes
  // in place of a branch. Last and defaulted, so the forms written before it still read.
  std::optional<std::string> started_detached_at;
};
inline auto describe(kestrune::records::For<SessionInfo> r) {
  return r.record("SessionInfo", r.required("isGitRepo", &SessionInfo::is_git_repo),
                  r.optional("branch", &SessionInfo::branch), r.optional("initialHash", &SessionInfo::initial_hash),
                  r.required("checkpoints", &SessionInfo::checkpoints),
                  r.required("totalFilesChanged", &SessionInfo::total_files_changed),
                  r.defaulted("startedFrom", &SessionInfo::started_from),
                  r.defaulted("startedDetachedAt", &SessionInfo::started_detached_at));
}

// The change summary of a copy against its base: `git diff --stat` and the patch.
struct DiffSummary {
  std::string stat;
  std::string patch;
};

// "tx-session-<id>".
std::string session_branch_name(std::string_view session_id);

// The "-c user.name=… -c user.email=…" pair that puts the agent's identity on one commit
// without writing it into the repository's configuration.
std::vector<std::string> identity_args(std::string_view name, std::string_view email);

// "-c core.commentChar=#" before a commit of the program's own message: the user's cleanup reads it
// by "#", whatever comment character the user keeps for their own messages, so a character that
// begins one of its lines ("A" and "Agent session …") never takes that line out under "strip".
std::vector<std::string> own_message_args();

// Makes the folder a repository when it is none (one inside a repository git refuses or the user's
// settings hide, refused_repository, is no such folder: the answer is git's own error), commits
// pending changes, records in the repository where it starts from (the branch, or the commit of a
// detached HEAD), then checks out the session branch and commits its baseline (an empty one when
// nothing is left to stage, as with a change inside a submodule). The session branch name. On a
// session branch it refuses and changes nothing. A failure of any step after the folder is a
// repository puts the user back: their branch checked out at its commit, their index as it was, no
// session branch and no record; the work tree is never written.
std::expected<std::string, GitError> start_session(std::string_view repo_dir, std::string_view session_id);

// Back to `previous_branch` (a valid branch name, else "Invalid branch name: …"); with `squash`, the session's net change lands there as one commit
// (none when the merge staged nothing), whatever merge settings the user keeps, and the session
// branch is deleted, a deletion that fails being the answer's error. A squash whose merge or
// commit fails is taken back: `previous_branch` as it was, the session's branch checked out again,
// and the answer says so after git's reason (or, where the way back fails too, where the work is).
// The current branch is the session's: on a detached HEAD the answer is "Not on a branch"; on
// `previous_branch` itself a squash refuses, changing nothing, and an end keeping the branch
// leaves all as it is. For a session started on a detached HEAD, `previous_branch` is the commit
// its start recorded: without `squash` that commit is checked out, detached; a squash refuses
// and changes nothing. A repository git refuses or hides (refused_repository) answers git's own error.
std::expected<void, GitError> end_session(std::string_view repo_dir, std::string_view previous_branch, bool squash);

// Every commit reachable from the branch `base`, oldest first; never fails (a name that is no
// valid branch name gives none).
std::vector<Checkpoint> session_commits(std::string_view repo_dir, std::string_view base);

// The session's summary; a folder outside any repository is an answer, not an error.
SessionInfo session_info(std::string_view repo_dir, std::string_view base);

// A repository with a first commit; the checked-out branch ("" on a detached HEAD). A repository
// git refuses or hides (refused_repository) answers git's own error, and none is made inside it.
std::expected<std::string, GitError> ensure_repo(std::string_view repo_dir);

// Merges `source` into `target` (checked out first; both valid branch names); "Squash-merged …" or "Merged …".
// A squash commits only what the merge staged, whatever merge settings the user keeps; a merge
// always ends in its commit (or git's refusal), whatever options the branch's configuration adds.
// A failed merge is left as git stopped it, and its error says so after git's reason.
std::expected<std::string, GitError> squash_merge(std::string_view repo_dir, std::string_view target,
                                                  std::string_view source, bool squash);

// `base`..HEAD as stat and patch; "(no changes)" when the stat run fails.
DiffSummary diff_stat(std::string_view repo_dir, std::string_view base);

}  // namespace tx_git
