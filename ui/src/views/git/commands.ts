// The native git panel and GitHub commands as the Git page uses them.

import { type AnswerOf, invoke } from '../../bridge';

export type EnhancedStatus = AnswerOf<'git_enhanced_status'>;
export type SyncStatus = AnswerOf<'git_sync_status'>;
export type MergeProgress = AnswerOf<'git_merge_status'>;
export type RepoSummary = AnswerOf<'git_scan_repos'>[number];
export type Branch = AnswerOf<'git_branches'>[number];
export type GraphCommit = AnswerOf<'git_log_graph'>[number];
export type CommitInfo = AnswerOf<'git_log'>[number];
export type CommitDetail = AnswerOf<'git_show_commit'>;
export type Stash = AnswerOf<'git_stash_list'>[number];
export type Tag = AnswerOf<'git_tag_list'>[number];
export type Remote = AnswerOf<'git_remote_list'>[number];
export type BlameLine = AnswerOf<'git_blame'>[number];
export type Checkpoint = AnswerOf<'git_list_agent_checkpoints'>[number];
export type GitHubRepo = AnswerOf<'github_list_repos'>[number];
export type RebaseStep = { sha: string; action: string; newMessage?: string | null };

// Every command on one repository folder.
export function gitCommands(repoPath: string) {
  return {
    status: () => invoke('git_enhanced_status', { repoPath }),
    summary: () => invoke('git_status', { repoPath }),
    lineCounts: () => invoke('git_diff', { repoPath }),
    changedBetween: (fromRef: string, toRef: string) => invoke('git_changed_files', { repoPath, fromRef, toRef }),
    sync: () => invoke('git_sync_status', { repoPath }),
    merge: () => invoke('git_merge_status', { repoPath }),
    stage: (filePaths: string[]) => invoke('git_stage', { repoPath, filePaths }),
    unstage: (filePaths: string[]) => invoke('git_unstage', { repoPath, filePaths }),
    discard: (filePaths: string[]) => invoke('git_discard_changes', { repoPath, filePaths }),
    fileDiff: (filePath: string, staged: boolean) => invoke('git_file_diff', { repoPath, filePath, staged }),
    commit: (message: string) => invoke('git_commit', { repoPath, message }),
    push: () => invoke('git_push', { repoPath }),
    pull: () => invoke('git_pull', { repoPath }),
    fetch: (prune: boolean) => invoke('git_fetch', { repoPath, prune }),
    branches: () => invoke('git_branches', { repoPath }),
    createBranch: (branchName: string, startPoint: string | null) =>
      invoke('git_create_branch', { repoPath, branchName, startPoint }),
    deleteBranch: (branchName: string, force: boolean) => invoke('git_delete_branch', { repoPath, branchName, force }),
    renameBranch: (oldName: string, newName: string) => invoke('git_rename_branch', { repoPath, oldName, newName }),
    checkout: (branchName: string) => invoke('git_checkout_branch', { repoPath, branchName }),
    remotes: () => invoke('git_remote_list', { repoPath }),
    graph: (limit: number) => invoke('git_log_graph', { repoPath, limit }),
    log: (limit: number) => invoke('git_log', { repoPath, limit }),
    show: (sha: string) => invoke('git_show_commit', { repoPath, sha }),
    commitFileDiff: (sha: string, filePath: string) => invoke('git_commit_file_diff', { repoPath, sha, filePath }),
    checkpoints: () => invoke('git_list_agent_checkpoints', { repoPath }),
    cherryPick: (commitSha: string, noCommit: boolean) => invoke('git_cherry_pick', { repoPath, commitSha, noCommit }),
    reset: (target: string, mode: string) => invoke('git_reset', { repoPath, target, mode }),
    stashes: () => invoke('git_stash_list', { repoPath }),
    stashSave: (message: string) => invoke('git_stash_save', { repoPath, message }),
    stashApply: (index: number) => invoke('git_stash_apply', { repoPath, index }),
    stashDrop: (index: number) => invoke('git_stash_drop', { repoPath, index }),
    tags: () => invoke('git_tag_list', { repoPath }),
    createTag: (name: string, message: string | null, commit: string | null) =>
      invoke('git_tag_create', { repoPath, name, message, commit }),
    deleteTag: (name: string) => invoke('git_tag_delete', { repoPath, name }),
    rebase: (baseSha: string, actions: RebaseStep[]) => invoke('git_rebase_interactive', { repoPath, baseSha, actions }),
    rebaseContinue: () => invoke('git_rebase_continue', { repoPath }),
    rebaseAbort: () => invoke('git_rebase_abort', { repoPath }),
    blame: (filePath: string, startLine: number | null, endLine: number | null) =>
      invoke('git_blame', { repoPath, filePath, startLine, endLine }),
  };
}

export type GitCommands = ReturnType<typeof gitCommands>;

export const repoCommands = {
  isRepo: (path: string) => invoke('git_is_repo', { path }),
  scan: (rootPaths: string[] | null) => invoke('git_scan_repos', { rootPaths, maxDepth: null }),
};

export const githubCommands = {
  list: (page: number) => invoke('github_list_repos', { page, perPage: 30 }),
  info: (owner: string, repo: string) => invoke('github_repo_info', { owner, repo }),
  clone: (cloneUrl: string, targetDir: string) => invoke('github_clone_repo', { cloneUrl, targetDir }),
};
