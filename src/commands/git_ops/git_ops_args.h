#pragma once
// The argument records of the git panel's commands, each on one "repoPath".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "tx_git/git_records.h"

namespace kestrune::commands::git_ops {

struct GitRepoArgs {
  std::string repo_path;
};
inline auto describe(records::For<GitRepoArgs> r) {
  return r.record("GitRepoArgs", r.required("repoPath", &GitRepoArgs::repo_path));
}

struct GitIsRepoArgs {
  std::string path;
};
inline auto describe(records::For<GitIsRepoArgs> r) {
  return r.record("GitIsRepoArgs", r.required("path", &GitIsRepoArgs::path));
}

struct GitScanReposArgs {
  std::optional<std::vector<std::string>> root_paths;
  std::optional<std::uint32_t> max_depth;
};
inline auto describe(records::For<GitScanReposArgs> r) {
  return r.record("GitScanReposArgs", r.optional("rootPaths", &GitScanReposArgs::root_paths),
                  r.optional("maxDepth", &GitScanReposArgs::max_depth));
}

struct GitChangedFilesArgs {
  std::string repo_path;
  std::string from_ref;
  std::string to_ref;
};
inline auto describe(records::For<GitChangedFilesArgs> r) {
  return r.record("GitChangedFilesArgs", r.required("repoPath", &GitChangedFilesArgs::repo_path),
                  r.required("fromRef", &GitChangedFilesArgs::from_ref),
                  r.required("toRef", &GitChangedFilesArgs::to_ref));
}

struct GitCreateBranchArgs {
  std::string repo_path;
  std::string branch_name;
  std::optional<std::string> start_point;
};
inline auto describe(records::For<GitCreateBranchArgs> r) {
  return r.record("GitCreateBranchArgs", r.required("repoPath", &GitCreateBranchArgs::repo_path),
                  r.required("branchName", &GitCreateBranchArgs::branch_name),
                  r.optional("startPoint", &GitCreateBranchArgs::start_point));
}

struct GitDeleteBranchArgs {
  std::string repo_path;
  std::string branch_name;
  bool force = false;
};
inline auto describe(records::For<GitDeleteBranchArgs> r) {
  return r.record("GitDeleteBranchArgs", r.required("repoPath", &GitDeleteBranchArgs::repo_path),
                  r.required("branchName", &GitDeleteBranchArgs::branch_name),
                  r.required("force", &GitDeleteBranchArgs::force));
}

struct GitRenameBranchArgs {
  std::string repo_path;
  std::string old_name;
  std::string new_name;
};
inline auto describe(records::For<GitRenameBranchArgs> r) {
  return r.record("GitRenameBranchArgs", r.required("repoPath", &GitRenameBranchArgs::repo_path),
                  r.required("oldName", &GitRenameBranchArgs::old_name),
                  r.required("newName", &GitRenameBranchArgs::new_name));
}

struct GitBranchNameArgs {
  std::string repo_path;
  std::string branch_name;
};
inline auto describe(records::For<GitBranchNameArgs> r) {
  return r.record("GitBranchNameArgs", r.required("repoPath", &GitBranchNameArgs::repo_path),
                  r.required("branchName", &GitBranchNameArgs::branch_name));
}

struct GitCommitArgs {
  std::string repo_path;
  std::string message;
};
inline auto describe(records::For<GitCommitArgs> r) {
  return r.record("GitCommitArgs", r.required("repoPath", &GitCommitArgs::repo_path),
                  r.required("message", &GitCommitArgs::message));
}

struct GitFetchArgs {
  std::string repo_path;
  std::optional<std::string> remote;
  std::optional<bool> prune;
};
inline auto describe(records::For<GitFetchArgs> r) {
  return r.record("GitFetchArgs", r.required("repoPath", &GitFetchArgs::repo_path),
                  r.optional("remote", &GitFetchArgs::remote), r.optional("prune", &GitFetchArgs::prune));
}

struct GitTagCreateArgs {
  std::string repo_path;
  std::string name;
  std::optional<std::string> message;
  std::optional<std::string> commit;
};
inline auto describe(records::For<GitTagCreateArgs> r) {
  return r.record("GitTagCreateArgs", r.required("repoPath", &GitTagCreateArgs::repo_path),
                  r.required("name", &GitTagCreateArgs::name), r.optional("message", &GitTagCreateArgs::message),
                  r.optional("commit", &GitTagCreateArgs::commit));
}

struct GitTagNameArgs {
  std::string repo_path;
  std::string name;
};
inline auto describe(records::For<GitTagNameArgs> r) {
  return r.record("GitTagNameArgs", r.required("repoPath", &GitTagNameArgs::repo_path),
                  r.required("name", &GitTagNameArgs::name));
}

struct GitLogArgs {
  std::string repo_path;
  std::optional<std::uint32_t> limit;
};
inline auto describe(records::For<GitLogArgs> r) {
  return r.record("GitLogArgs", r.required("repoPath", &GitLogArgs::repo_path),
                  r.optional("limit", &GitLogArgs::limit));
}

struct GitShowCommitArgs {
  std::string repo_path;
  std::string sha;
};
inline auto describe(records::For<GitShowCommitArgs> r) {
  return r.record("GitShowCommitArgs", r.required("repoPath", &GitShowCommitArgs::repo_path),
                  r.required("sha", &GitShowCommitArgs::sha));
}

struct GitFileDiffArgs {
  std::string repo_path;
  std::string file_path;
  bool staged = false;
};
inline auto describe(records::For<GitFileDiffArgs> r) {
  return r.record("GitFileDiffArgs", r.required("repoPath", &GitFileDiffArgs::repo_path),
                  r.required("filePath", &GitFileDiffArgs::file_path), r.required("staged", &GitFileDiffArgs::staged));
}

struct GitCommitFileDiffArgs {
  std::string repo_path;
  std::string sha;
  std::string file_path;
};
inline auto describe(records::For<GitCommitFileDiffArgs> r) {
  return r.record("GitCommitFileDiffArgs", r.required("repoPath", &GitCommitFileDiffArgs::repo_path),
                  r.required("sha", &GitCommitFileDiffArgs::sha),
                  r.required("filePath", &GitCommitFileDiffArgs::file_path));
}

struct GitFilePathsArgs {
  std::string repo_path;
  std::vector<std::string> file_paths;
};
inline auto describe(records::For<GitFilePathsArgs> r) {
  return r.record("GitFilePathsArgs", r.required("repoPath", &GitFilePathsArgs::repo_path),
                  r.required("filePaths", &GitFilePathsArgs::file_paths));
}

struct GitStashSaveArgs {
  std::string repo_path;
  std::optional<std::string> message;
};
inline auto describe(records::For<GitStashSaveArgs> r) {
  return r.record("GitStashSaveArgs", r.required("repoPath", &GitStashSaveArgs::repo_path),
                  r.optional("message", &GitStashSaveArgs::message));
}

struct GitStashIndexArgs {
  std::string repo_path;
  std::uint32_t index = 0;
};
inline auto describe(records::For<GitStashIndexArgs> r) {
  return r.record("GitStashIndexArgs", r.required("repoPath", &GitStashIndexArgs::repo_path),
                  r.required("index", &GitStashIndexArgs::index));
}

struct GitResetArgs {
  std::string repo_path;
  std::string target;
  std::string mode;
};
inline auto describe(records::For<GitResetArgs> r) {
  return r.record("GitResetArgs", r.required("repoPath", &GitResetArgs::repo_path),
                  r.required("target", &GitResetArgs::target), r.required("mode", &GitResetArgs::mode));
}

struct GitCherryPickArgs {
  std::string repo_path;
  std::string commit_sha;
  std::optional<bool> no_commit;
};
inline auto describe(records::For<GitCherryPickArgs> r) {
  return r.record("GitCherryPickArgs", r.required("repoPath", &GitCherryPickArgs::repo_path),
                  r.required("commitSha", &GitCherryPickArgs::commit_sha),
                  r.optional("noCommit", &GitCherryPickArgs::no_commit));
}

struct GitRebaseArgs {
  std::string repo_path;
  std::string base_sha;
  std::vector<tx_git::RebaseAction> actions;
};
inline auto describe(records::For<GitRebaseArgs> r) {
  return r.record("GitRebaseArgs", r.required("repoPath", &GitRebaseArgs::repo_path),
                  r.required("baseSha", &GitRebaseArgs::base_sha), r.required("actions", &GitRebaseArgs::actions));
}

struct GitBlameArgs {
  std::string repo_path;
  std::string file_path;
  std::optional<std::uint32_t> start_line;
  std::optional<std::uint32_t> end_line;
};
inline auto describe(records::For<GitBlameArgs> r) {
  return r.record("GitBlameArgs", r.required("repoPath", &GitBlameArgs::repo_path),
                  r.required("filePath", &GitBlameArgs::file_path), r.optional("startLine", &GitBlameArgs::start_line),
                  r.optional("endLine", &GitBlameArgs::end_line));
}

}  // namespace kestrune::commands::git_ops
