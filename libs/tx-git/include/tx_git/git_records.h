#pragma once
// The records the git layer answers with, declared once for the JSON the git panel receives
// (keys and their order as the panel reads them).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace tx_git {

namespace records = kestrune::records;

// One commit as "%H %h %s %an %aI" lists it.
struct GitCommitInfo {
  std::string sha;
  std::string short_sha;
  std::string message;
  std::string author;
  std::string date;
};
inline auto describe(records::For<GitCommitInfo> r) {
  return r.record("GitCommitInfo", r.required("sha", &GitCommitInfo::sha),
                  r.required("shortSha", &GitCommitInfo::short_sha), r.required("message", &GitCommitInfo::message),
                  r.required("author", &GitCommitInfo::author), r.required("date", &GitCommitInfo::date));
}

// One path with git's status code for it.
struct GitChangedFile {
  std::string path;
  std::string status;
};
inline auto describe(records::For<GitChangedFile> r) {
  return r.record("GitFileStatus", r.required("path", &GitChangedFile::path),
                  r.required("status", &GitChangedFile::status));
}

// One file with line counts: status "M" unstaged, "S" staged, "?" untracked.
struct GitFileChange {
  std::string file_path;
  std::string status;
  std::uint32_t additions = 0;
  std::uint32_t deletions = 0;
};
inline auto describe(records::For<GitFileChange> r) {
  return r.record("GitFileChange", r.required("filePath", &GitFileChange::file_path),
                  r.required("status", &GitFileChange::status), r.required("additions", &GitFileChange::additions),
                  r.required("deletions", &GitFileChange::deletions));
}

struct GitEnhancedStatus {
  std::string branch;
  std::string upstream;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  std::vector<GitChangedFile> staged;
  std::vector<GitChangedFile> unstaged;
  std::vector<std::string> untracked;
  bool has_merge_conflicts = false;
  std::vector<std::string> conflicted_files;
  std::uint32_t stash_count = 0;
};
inline auto describe(records::For<GitEnhancedStatus> r) {
  return r.record("GitEnhancedStatus", r.required("branch", &GitEnhancedStatus::branch),
                  r.required("upstream", &GitEnhancedStatus::upstream), r.required("ahead", &GitEnhancedStatus::ahead),
                  r.required("behind", &GitEnhancedStatus::behind), r.required("staged", &GitEnhancedStatus::staged),
                  r.required("unstaged", &GitEnhancedStatus::unstaged),
                  r.required("untracked", &GitEnhancedStatus::untracked),
                  r.required("hasMergeConflicts", &GitEnhancedStatus::has_merge_conflicts),
                  r.required("conflictedFiles", &GitEnhancedStatus::conflicted_files),
                  r.required("stashCount", &GitEnhancedStatus::stash_count));
}

struct GitStatusCounts {
  std::uint32_t modified_count = 0;
  std::uint32_t staged_count = 0;
  std::uint32_t untracked_count = 0;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
};
inline auto describe(records::For<GitStatusCounts> r) {
  return r.record("GitStatusSummary", r.required("modifiedCount", &GitStatusCounts::modified_count),
                  r.required("stagedCount", &GitStatusCounts::staged_count),
                  r.required("untrackedCount", &GitStatusCounts::untracked_count),
                  r.required("ahead", &GitStatusCounts::ahead), r.required("behind", &GitStatusCounts::behind));
}

struct GitSyncStatus {
  std::string local_branch;
  std::string remote_branch;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  bool diverged = false;
  std::vector<GitCommitInfo> remote_commits;
  std::vector<GitCommitInfo> local_commits;
  std::string last_fetch;
};
inline auto describe(records::For<GitSyncStatus> r) {
  return r.record("GitSyncStatus", r.required("localBranch", &GitSyncStatus::local_branch),
                  r.required("remoteBranch", &GitSyncStatus::remote_branch), r.required("ahead", &GitSyncStatus::ahead),
                  r.required("behind", &GitSyncStatus::behind), r.required("diverged", &GitSyncStatus::diverged),
                  r.required("remoteCommits", &GitSyncStatus::remote_commits),
                  r.required("localCommits", &GitSyncStatus::local_commits),
                  r.required("lastFetch", &GitSyncStatus::last_fetch));
}

struct GitRemote {
  std::string name;
  std::string fetch_url;
  std::string push_url;
};
inline auto describe(records::For<GitRemote> r) {
  return r.record("GitRemoteInfo", r.required("name", &GitRemote::name), r.required("fetchUrl", &GitRemote::fetch_url),
                  r.required("pushUrl", &GitRemote::push_url));
}

struct GitPushResult {
  bool success = false;
  std::string message;
  std::optional<std::string> branch;
  std::uint32_t commits_pushed = 0;
};
inline auto describe(records::For<GitPushResult> r) {
  return r.record("GitPushResult", r.required("success", &GitPushResult::success),
                  r.required("message", &GitPushResult::message), r.optional("branch", &GitPushResult::branch),
                  r.required("commitsPushed", &GitPushResult::commits_pushed));
}

struct GitCommitResult {
  bool success = false;
  std::string message;
  std::optional<std::string> sha;
  std::optional<std::string> short_sha;
};
inline auto describe(records::For<GitCommitResult> r) {
  return r.record("GitCommitResult", r.required("success", &GitCommitResult::success),
                  r.required("message", &GitCommitResult::message), r.optional("sha", &GitCommitResult::sha),
                  r.optional("shortSha", &GitCommitResult::short_sha));
}

struct GitBranch {
  std::string name;
  bool is_current = false;
  bool is_remote = false;
};
inline auto describe(records::For<GitBranch> r) {
  return r.record("GitBranchInfo", r.required("name", &GitBranch::name),
                  r.required("isCurrent", &GitBranch::is_current), r.required("isRemote", &GitBranch::is_remote));
}

struct GitGraphCommit {
  std::string sha;
  std::string short_sha;
  std::string message;
  std::string author;
  std::string date;
  std::vector<std::string> parents;
  std::vector<std::string> refs;
};
inline auto describe(records::For<GitGraphCommit> r) {
  return r.record("GitGraphCommit", r.required("sha", &GitGraphCommit::sha),
                  r.required("shortSha", &GitGraphCommit::short_sha), r.required("message", &GitGraphCommit::message),
                  r.required("author", &GitGraphCommit::author), r.required("date", &GitGraphCommit::date),
                  r.required("parents", &GitGraphCommit::parents), r.required("refs", &GitGraphCommit::refs));
}

struct GitCommitDetail {
  std::string sha;
  std::string short_sha;
  std::string message;
  std::string author;
  std::string date;
  std::vector<GitFileChange> files;
};
inline auto describe(records::For<GitCommitDetail> r) {
  return r.record("GitCommitDetail", r.required("sha", &GitCommitDetail::sha),
                  r.required("shortSha", &GitCommitDetail::short_sha), r.required("message", &GitCommitDetail::message),
                  r.required("author", &GitCommitDetail::author), r.required("date", &GitCommitDetail::date),
                  r.required("files", &GitCommitDetail::files));
}

struct GitBlameLine {
  std::string commit_hash;
  std::string author;
  std::string date;
  std::uint32_t line_number = 0;
  std::string content;
};
inline auto describe(records::For<GitBlameLine> r) {
  return r.record("GitBlameLine", r.required("commitHash", &GitBlameLine::commit_hash),
                  r.required("author", &GitBlameLine::author), r.required("date", &GitBlameLine::date),
                  r.required("lineNumber", &GitBlameLine::line_number), r.required("content", &GitBlameLine::content));
}

struct GitStashEntry {
  std::uint32_t index = 0;
  std::string message;
  std::string date;
  std::string short_sha;
};
inline auto describe(records::For<GitStashEntry> r) {
  return r.record("GitStashEntry", r.required("index", &GitStashEntry::index),
                  r.required("message", &GitStashEntry::message), r.required("date", &GitStashEntry::date),
                  r.required("shortSha", &GitStashEntry::short_sha));
}

struct GitTag {
  std::string name;
  std::string short_sha;
  std::string date;
  std::string message;
};
inline auto describe(records::For<GitTag> r) {
  return r.record("GitTagInfo", r.required("name", &GitTag::name), r.required("shortSha", &GitTag::short_sha),
                  r.required("date", &GitTag::date), r.required("message", &GitTag::message));
}

// One step of an interactive rebase as the panel sends it; `new_message` is carried, not applied.
struct RebaseAction {
  std::string sha;
  std::string action;
  std::optional<std::string> new_message;
};
inline auto describe(records::For<RebaseAction> r) {
  return r.record("RebaseAction", r.required("sha", &RebaseAction::sha), r.required("action", &RebaseAction::action),
                  r.optional("newMessage", &RebaseAction::new_message));
}

struct GitRebaseResult {
  bool success = false;
  std::string message;
};
inline auto describe(records::For<GitRebaseResult> r) {
  return r.record("RebaseResult", r.required("success", &GitRebaseResult::success),
                  r.required("message", &GitRebaseResult::message));
}

struct GitOperationProgress {
  bool in_progress = false;
  std::string operation_type = "none";
  std::uint32_t current_step = 0;
  std::uint32_t total_steps = 0;
};
inline auto describe(records::For<GitOperationProgress> r) {
  return r.record("GitOperationProgress", r.required("inProgress", &GitOperationProgress::in_progress),
                  r.required("operationType", &GitOperationProgress::operation_type),
                  r.required("currentStep", &GitOperationProgress::current_step),
                  r.required("totalSteps", &GitOperationProgress::total_steps));
}

struct GitRepoInfo {
  std::string path;
  std::string name;
  std::string current_branch;
  bool has_changes = false;
  std::string remote_url;
  std::string last_commit_date;
};
inline auto describe(records::For<GitRepoInfo> r) {
  return r.record(
      "GitRepoSummary", r.required("path", &GitRepoInfo::path), r.required("name", &GitRepoInfo::name),
      r.required("currentBranch", &GitRepoInfo::current_branch), r.required("hasChanges", &GitRepoInfo::has_changes),
      r.required("remoteUrl", &GitRepoInfo::remote_url), r.required("lastCommitDate", &GitRepoInfo::last_commit_date));
}

}  // namespace tx_git
