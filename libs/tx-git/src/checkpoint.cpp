#include "tx_git/checkpoint.h"

#include <chrono>

#include "base/clock.h"
#include "tx_git/head_files.h"
#include "tx_git/run_git.h"
#include "tx_git/session.h"
#include "tx_git/text_rules.h"
#include "tx_git/work_in_progress.h"

namespace tx_git {
namespace {

// `words` followed by the program's file patterns as pathspecs. Each pattern without "top" is
// relative to the folder git runs in, where the program keeps its files; the glob magic reads "*"
// as a pattern beside GIT_NOGLOB_PATHSPECS too, and --no-literal-pathspecs has git read the magic
// at all beside an inherited GIT_LITERAL_PATHSPECS.
std::vector<std::string> on_program_files(std::vector<std::string> words) {
  words.insert(words.begin(), "--no-literal-pathspecs");
  words.push_back("--");
  for (const std::string_view pattern : kProgramFilePatterns) {
    std::string spec = ":(glob)" + std::string(pattern);
    if (pattern.ends_with('/')) spec += "**";
    words.push_back(std::move(spec));
  }
  return words;
}

// One index entry the user staged: its mode, its object and its path from the top of the work
// tree, as git wrote them.
struct StagedEntry {
  std::string mode;  // "000000" where the user staged the file's removal
  std::string object;
  std::string path;
};

// What the user has staged among the program's files (a tracked journal or log the user changed
// and added, or removed): each such path's index entry where it differs from the last commit's,
// as git lists the index against that commit's tree (the empty tree on a branch with no commit
// yet).
std::expected<std::vector<StagedEntry>, GitError> staged_program_files(std::string_view repo_dir) {
  auto base = run_git(repo_dir, {"rev-parse", "-q", "--verify", "HEAD^{tree}"});
  if (!base) base = run_git(repo_dir, {"hash-object", "-t", "tree", "/dev/null"});
  if (!base) return std::unexpected(std::move(base.error()));
  // Raw records ":<mode> <mode> <object> <object> <status>", NUL, the path, NUL; the names
  // undecoded, since the index holds them as bytes.
  auto listed = run_git_for_path(repo_dir, on_program_files({"diff-index", "--cached", "-z", "--no-renames", *base}));
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<StagedEntry> staged;
  const auto records = nul_records(*listed);
  for (std::size_t i = 0; i + 1 < records.size(); i += 2) {
    const auto fields = tokens(records[i]);
    // An unmerged path has no one entry to put back; nothing is staged while one is there.
    if (fields.size() != 5 || fields[4] == "U") continue;
    staged.push_back({std::string(fields[1]), std::string(fields[3]), std::string(records[i + 1])});
  }
  return staged;
}

// Puts the user's staged entries back into the index as they were, from the top of the work tree,
// where update-index reads every path it is given.
std::expected<void, GitError> restage(std::string_view repo_dir, const std::vector<StagedEntry>& staged) {
  if (staged.empty()) return {};
  const WorkTree tree = locate_work_tree(repo_dir);
  std::vector<std::string> kept = {"update-index", "--add"};
  std::vector<std::string> removed = {"update-index", "--force-remove", "--"};
  const std::size_t kept_words = kept.size(), removed_words = removed.size();
  for (const auto& entry : staged) {
    if (entry.mode == "000000")
      removed.push_back(entry.path);
    else
      kept.insert(kept.end(), {"--cacheinfo", entry.mode, entry.object, entry.path});
  }
  if (kept.size() > kept_words) {
    if (auto put = run_git(tree, kept); !put) return std::unexpected(std::move(put.error()));
  }
  if (removed.size() > removed_words) {
    if (auto put = run_git(tree, removed); !put) return std::unexpected(std::move(put.error()));
  }
  return {};
}

// The folders of the work tree that git takes for repositories of their own and was never told of
// (an untracked folder holding a ".git" folder or a "gitdir:" file), named from the top: git lists
// each with a closing "/". `add -A` would stage each as a gitlink, a submodule nobody added, which
// every later status and diff of the project enters, running what that repository's settings name.
std::expected<std::vector<std::string>, GitError> untracked_repositories(std::string_view repo_dir) {
  auto listed = run_git_for_path(repo_dir, {"--no-literal-pathspecs", "ls-files", "-z", "--others", "--exclude-standard",
                                            "--full-name", "--", ":/"});
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<std::string> folders;
  for (auto record : nul_records(*listed))
    if (record.size() > 1 && record.ends_with('/')) folders.emplace_back(record.substr(0, record.size() - 1));
  return folders;
}

// `add -A`, with those repositories left out by name (from the top, each name as it is): they
// stay untracked, as git found them, and git never reads their HEAD. A tree without one gets the
// plain form.
std::expected<void, GitError> add_all_but_repositories(std::string_view repo_dir) {
  auto repositories = untracked_repositories(repo_dir);
  if (!repositories) return std::unexpected(std::move(repositories.error()));
  std::vector<std::string> add = {"add", "-A"};
  if (!repositories->empty()) {
    add = {"--no-literal-pathspecs", "add", "-A", "--", ":/"};
    for (const auto& folder : *repositories) add.push_back(":(exclude,top,literal)" + folder);
  }
  if (auto added = run_git(repo_dir, add); !added) return std::unexpected(std::move(added.error()));
  return {};
}

// Everything staged but the program's files and the repositories nobody added; no check of what
// git is in the middle of.
std::expected<void, GitError> stage_unchecked(std::string_view repo_dir) {
  auto staged = staged_program_files(repo_dir);
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (auto added = add_all_but_repositories(repo_dir); !added) return std::unexpected(std::move(added.error()));
  // A reset works on a branch with no commit yet, and a pattern that meets nothing is no error.
  if (auto reset = run_git(repo_dir, on_program_files({"reset", "-q"})); !reset)
    return std::unexpected(std::move(reset.error()));
  return restage(repo_dir, *staged);
}

// Why nothing may be staged on the user's behalf now, in words: `add -A` in the middle of a
// merge, rebase, cherry-pick, revert, `git am` or bisect would take the conflict markers as the
// resolution and a commit would conclude what git stopped in (a merge commit of both parents),
// leaving the user nothing to finish or abort.
std::expected<std::optional<std::string>, GitError> stopped_reason(std::string_view repo_dir) {
  auto stopped = stopped_operation(repo_dir);
  if (!stopped) return std::unexpected(std::move(stopped.error()));
  if (!*stopped) return std::nullopt;
  return "git is in the middle of something: " + **stopped + ". Finish or abort it first.";
}

}  // namespace

std::expected<void, GitError> stage_all_but_program_files(std::string_view repo_dir) {
  auto stopped = stopped_reason(repo_dir);
  if (!stopped) return std::unexpected(std::move(stopped.error()));
  if (*stopped) return std::unexpected(GitError::other("Nothing was staged: " + **stopped));
  return stage_unchecked(repo_dir);
}

std::string checkpoint_message(std::string_view kind, std::string_view description) {
  std::string message(kCheckpointMarker);
  message += ' ';
  message += kind;
  message += " — ";
  message += description;
  return message;
}

// What git is in the middle of is read first; then stage and commit, with the new commit named
// from the commit's summary and the repository's files (one more process asks git where those
// cannot be read). A tree with nothing to commit, or a folder outside any work tree, makes a step
// fail, which is the same "no checkpoint".
std::expected<Checkpoint, NoCheckpoint> checkpoint_commit(std::string_view repo_dir, std::string_view kind,
                                                          std::string_view description) {
  const auto none = [] { return std::unexpected(NoCheckpoint{}); };
  // Read before anything is staged: the index, the work tree and git's state files stay as the
  // user left them.
  auto stopped = stopped_reason(repo_dir);
  if (!stopped) return none();
  if (*stopped) return std::unexpected(NoCheckpoint{"No checkpoint was made: " + **stopped});
  std::string message = checkpoint_message(kind, description);
  // The program's own files stay out even where the exclude file could not list them: a journal
  // committed here would go out with the next push.
  if (!stage_unchecked(repo_dir)) return none();
  // The identity goes on this commit only, never into the repository's configuration. git's
  // commit judges "nothing to commit" as its diff does: where diff.ignoreSubmodules hides
  // submodules, a submodule's new commit that `add` staged would stay staged, uncommitted.
  auto commit = identity_args(kAgentUserName, kAgentUserEmail);
  const auto own = own_message_args();
  commit.insert(commit.end(), own.begin(), own.end());
  commit.insert(commit.end(), {"-c", "diff.ignoreSubmodules=none", "commit", "-m", message});
  auto summary = run_git(repo_dir, commit);
  if (!summary) return none();
  std::string hash, short_hash;
  if (auto read = head_hash_from_files(repo_dir)) {
    hash = std::move(*read);
    if (auto abbreviated = short_hash_in_summary(*summary, hash)) short_hash = std::move(*abbreviated);
  }
  if (short_hash.empty()) {
    // The full hash, then the short one as the repository abbreviates it.
    auto names = run_git(repo_dir, {"rev-parse", "HEAD", "--short", "HEAD"});
    if (!names) return none();
    const auto line_end = names->find('\n');
    hash = names->substr(0, line_end);
    short_hash = line_end == std::string::npos ? hash.substr(0, 7) : names->substr(line_end + 1);
  }
  Checkpoint checkpoint;
  checkpoint.hash = std::move(hash);
  checkpoint.short_hash = std::move(short_hash);
  checkpoint.message = std::move(message);
  checkpoint.timestamp = static_cast<std::int64_t>(kestrune::base::now_millis());
  return checkpoint;
}

}  // namespace tx_git
