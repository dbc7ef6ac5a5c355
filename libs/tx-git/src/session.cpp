#include "tx_git/session.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

#include "base/utf8.h"
#include "tx_git/checkpoint.h"
#include "tx_git/git_path.h"
#include "tx_git/ref_rules.h"
#include "tx_git/repository_refusal.h"
#include "tx_git/run_git.h"
#include "tx_git/run_git_forms.h"
#include "tx_git/text_rules.h"
#include "tx_git/work_in_progress.h"

namespace tx_git {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBaselineMessage = "Agent session start — clean baseline";
constexpr std::string_view kHeads = "refs/heads/";

using Args = std::vector<std::string>;

// `args`, a commit of the program's own message, run with the agent's identity on the command line.
Args as_agent(Args args) {
  Args full = identity_args(kAgentUserName, kAgentUserEmail);
  const Args own = own_message_args();
  full.insert(full.end(), own.begin(), own.end());
  full.insert(full.end(), args.begin(), args.end());
  return full;
}

// A commit of what anything_staged found. git's commit judges "nothing to commit" as its diff
// does, so where diff.ignoreSubmodules hides submodules a commit whose one change is a
// submodule's new commit would refuse; it is told to count them as the check did.
Args counting_submodules(Args args) {
  args.insert(args.begin(), {"-c", "diff.ignoreSubmodules=none"});
  return args;
}

GitError invalid_branch(std::string_view name) { return GitError::other("Invalid branch name: " + std::string(name)); }

// A checkpoint would commit the conflict markers of what git stopped in, and a failed start could
// not put its state back: the user could then neither finish nor abort it.
std::optional<GitError> stopped_in_the_middle(std::string_view repo_dir) {
  auto stopped = stopped_operation(repo_dir);
  if (!stopped) return std::move(stopped.error());
  if (!*stopped) return std::nullopt;
  return GitError::other("Cannot start a session while git is in the middle of something: " + **stopped +
                         ". Finish or abort it first.");
}

// A squash commits what the index holds once the merge has staged into it, so what the user had
// staged would go in with it (carried along by the switch, onto another branch too); git merge
// likewise refuses to record changes staged before it.
std::optional<GitError> staged_before_squash(std::string_view repo_dir, std::string_view what) {
  auto staged = staged_files(repo_dir);
  if (!staged) return std::move(staged.error());
  if (!*staged) return std::nullopt;
  return GitError::other("Cannot " + std::string(what) + ": these staged changes would go into the squash commit: " +
                         **staged + ". Commit or unstage them first.");
}

std::string short_hash_of(std::string_view repo_dir, const std::string& hash) {
  if (auto short_hash = run_git_trimmed(repo_dir, {"rev-parse", "--short", hash})) return *short_hash;
  return hash.substr(0, 7);
}

// The squash merge of `from` as the program means it, whatever merge settings the user keeps for
// their own merges (merge.ff, merge.verifySignatures, merge.autoStash, and the options
// branch.<name>.mergeOptions gives every merge into a branch, which the command line follows and
// outranks): `--ff`, as git documents for a squash, since "false" (--no-ff) refuses it and "only"
// refuses it once the branch has moved on; no commit by the merge itself, which git refuses beside
// a squash; the session's or winner's own commits taken unsigned as they are; and the user's
// uncommitted edits left where they are, never stashed away and put back by the merge.
Args squash_merge_args(const std::string& from) {
  return {"merge", "--squash", "--ff", "--no-commit", "--no-verify-signatures", "--no-autostash", "--end-of-options",
          from};
}

}  // namespace

std::string session_branch_name(std::string_view session_id) {
  return std::string(kSessionBranchPrefix) + std::string(session_id);
}

std::vector<std::string> identity_args(std::string_view name, std::string_view email) {
  return {"-c", "user.name=" + std::string(name), "-c", "user.email=" + std::string(email)};
}

std::vector<std::string> own_message_args() { return {"-c", "core.commentChar=#"}; }

namespace {

// Where the user was before a start moved anything: the branch HEAD named (or the commit of a
// detached HEAD), that branch's commit (none on a branch with no commit yet) and a copy of the
// index, so a start that fails part way puts all of it back. None of the start's steps writes
// into the work tree, so the files themselves are as the user left them.
struct UserPlace {
  std::string head_ref;     // "refs/heads/…", or empty on a detached HEAD
  std::string head_commit;  // empty on a branch with no commit yet
  fs::path index;           // the repository's index file
  fs::path index_copy;      // empty when there was no index file
};

// A read whose status 1 is an answer ("no such thing") and any other failure an error: its
// standard output without the line feed, nothing for status 1.
std::expected<std::optional<std::string>, GitError> read_or_none(std::string_view repo_dir,
                                                                 const std::vector<std::string>& args) {
  auto ran = run_git_with_env(repo_dir, args, "GIT_OPTIONAL_LOCKS", "0");
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (ran->exit_code == 1) return std::nullopt;
  if (ran->exit_code != 0) {
    std::string reason(kestrune::base::trim_whitespace(kestrune::base::to_utf8_lossy(ran->err)));
    return std::unexpected(GitError::command_failed(args, reason.empty() ? "Git command failed" : reason));
  }
  std::string out = kestrune::base::to_utf8_lossy(ran->out);
  if (out.ends_with('\n')) out.pop_back();
  return out;
}

// A start on a session's branch would nest the new session in it: its end would squash onto that
// branch, and the first session, still to end, would lie between the user and their own branch.
std::optional<GitError> on_a_session_branch(std::string_view repo_dir) {
  auto ref = read_or_none(repo_dir, {"symbolic-ref", "-q", "HEAD"});  // none: a detached HEAD
  if (!ref) return std::move(ref.error());
  const std::string session_heads = std::string(kHeads) + std::string(kSessionBranchPrefix);
  if (!*ref || !(*ref)->starts_with(session_heads)) return std::nullopt;
  return GitError::other("Cannot start a session inside another: the session branch " +
                         (*ref)->substr(kHeads.size()) + " is checked out. End that session first.");
}

// Where the start records the branch a session began on, for whoever ends it later (a page
// opened again): the session branch's own section of the configuration, which git renames and
// deletes with the branch.
std::string started_from_key(std::string_view session_branch) {
  return "branch." + std::string(session_branch) + ".txStartedFrom";
}

// The same for a start from a detached HEAD: the commit it was at.
std::string started_detached_key(std::string_view session_branch) {
  return "branch." + std::string(session_branch) + ".txStartedDetachedAt";
}

// Records where the session on `session_branch` begins: the user's branch, or the commit of a
// detached HEAD (after the start's own checkpoint, which holds the user's uncommitted work). One
// of the two keys: the other may be left by a start of the same id that was stopped before its
// switch.
std::expected<void, GitError> record_origin(std::string_view repo_dir, const std::string& session_branch,
                                            const std::string& head_ref) {
  const bool on_branch = head_ref.starts_with(kHeads);
  std::string value;
  if (on_branch) {
    value = head_ref.substr(kHeads.size());
  } else {
    auto commit = run_git(repo_dir, {"rev-parse", "--verify", "HEAD^{commit}"});
    if (!commit) return std::unexpected(std::move(commit.error()));
    value = std::move(*commit);
  }
  const std::string from = started_from_key(session_branch);
  const std::string detached = started_detached_key(session_branch);
  (void)run_git(repo_dir, {"config", "--unset-all", on_branch ? detached : from});
  auto kept = run_git(repo_dir, {"config", on_branch ? from : detached, value});
  if (!kept) return std::unexpected(std::move(kept.error()));
  return {};
}

// A failed start takes its record back: deleting the branch's ref leaves its configuration.
void forget_origin(std::string_view repo_dir, const std::string& session_branch) {
  for (const auto& key : {started_from_key(session_branch), started_detached_key(session_branch)})
    (void)run_git(repo_dir, {"config", "--unset-all", key});
}

std::expected<UserPlace, GitError> record_user_place(std::string_view repo_dir) {
  UserPlace place;
  auto ref = read_or_none(repo_dir, {"symbolic-ref", "-q", "HEAD"});  // none: a detached HEAD
  if (!ref) return std::unexpected(std::move(ref.error()));
  place.head_ref = ref->value_or("");
  auto commit = read_or_none(repo_dir, {"rev-parse", "--verify", "-q", "HEAD^{commit}"});  // none: no commit yet
  if (!commit) return std::unexpected(std::move(commit.error()));
  place.head_commit = commit->value_or("");
  if (place.head_ref.empty() && place.head_commit.empty()) return std::unexpected(GitError::other("Not on a branch"));
  auto index = git_path(repo_dir, "index");
  if (!index) return std::unexpected(std::move(index.error()));
  place.index = std::move(*index);
  std::error_code error;
  if (fs::exists(place.index, error)) {
    place.index_copy = place.index;
    place.index_copy += ".before-session";
    fs::copy_file(place.index, place.index_copy, fs::copy_options::overwrite_existing, error);
    if (error) return std::unexpected(GitError::io("Failed to keep a copy of the index: " + error.message()));
  }
  return place;
}

// Back to the recorded place; the session branch goes when this start made it.
void restore_user_place(std::string_view repo_dir, const UserPlace& place, const std::string& session_branch,
                        bool branch_made) {
  if (!place.head_ref.empty()) {
    (void)run_git(repo_dir, {"symbolic-ref", "HEAD", place.head_ref});
    if (!place.head_commit.empty())
      (void)run_git(repo_dir, {"update-ref", place.head_ref, place.head_commit});
    else
      (void)run_git(repo_dir, {"update-ref", "-d", place.head_ref});
  } else {
    (void)run_git(repo_dir, {"update-ref", "--no-deref", "HEAD", place.head_commit});
  }
  if (branch_made) (void)run_git(repo_dir, {"update-ref", "-d", "refs/heads/" + session_branch});
  std::error_code error;
  if (!place.index_copy.empty())
    fs::rename(place.index_copy, place.index, error);
  else
    fs::remove(place.index, error);
}

// Whether a commit would take anything: the whole index, ignored submodules too.
std::expected<bool, GitError> anything_staged(std::string_view repo_dir) {
  auto staged = staged_files(repo_dir);
  if (!staged) return std::unexpected(std::move(staged.error()));
  return staged->has_value();
}

// Every untracked file counts, whatever status.showUntrackedFiles hides from the user's own
// status: one the start left out would be committed by the session's first checkpoint, on the
// session branch, and leave the folder when the user goes back to their branch.
std::expected<bool, GitError> has_changes(std::string_view repo_dir) {
  auto status = run_git(repo_dir, {"status", "--porcelain", "--untracked-files=all"});
  if (!status) return std::unexpected(std::move(status.error()));
  return !status->empty();
}

}  // namespace

std::expected<std::string, GitError> start_session(std::string_view repo_dir, std::string_view session_id) {
  std::error_code error;
  if (!fs::is_directory(fs::path(repo_dir), error)) {
    return std::unexpected(GitError::other("Not a directory: " + std::string(repo_dir)));
  }
  if (!run_git(repo_dir, {"rev-parse", "--is-inside-work-tree"})) {
    // A repository git refuses, or one the user's settings hide, is the user's: no new one is
    // made inside it.
    if (auto refused = refused_repository(repo_dir)) return std::unexpected(std::move(*refused));
    if (auto init = run_git(repo_dir, {"init"}); !init) return std::unexpected(init.error());
    (void)stage_all_but_program_files(repo_dir);
    if (auto first = run_git(repo_dir, as_agent({"commit", "--allow-empty", "-m", "Initial commit"})); !first) {
      return std::unexpected(first.error());
    }
  }
  const std::string branch = session_branch_name(session_id);
  if (!valid_branch_name(branch)) return std::unexpected(invalid_branch(branch));
  if (auto stopped = stopped_in_the_middle(repo_dir)) return std::unexpected(std::move(*stopped));
  if (auto nested = on_a_session_branch(repo_dir)) return std::unexpected(std::move(*nested));
  auto place = record_user_place(repo_dir);
  if (!place) return std::unexpected(std::move(place.error()));
  bool branch_made = false;
  bool origin_recorded = false;
  const auto failed = [&](GitError reason) -> std::expected<std::string, GitError> {
    restore_user_place(repo_dir, *place, branch, branch_made);
    if (origin_recorded) forget_origin(repo_dir, branch);
    return std::unexpected(std::move(reason));
  };
  // A change git cannot stage (inside a submodule) keeps the tree dirty with nothing to commit.
  auto changed = has_changes(repo_dir);
  if (!changed) return failed(changed.error());
  if (*changed) {
    if (auto added = stage_all_but_program_files(repo_dir); !added) return failed(added.error());
    auto staged = anything_staged(repo_dir);
    if (!staged) return failed(staged.error());
    if (*staged) {
      auto checkpoint = run_git(
          repo_dir, as_agent(counting_submodules({"commit", "-m", "Pre-session checkpoint: uncommitted changes"})));
      if (!checkpoint) return failed(checkpoint.error());
    }
  }
  // Where the session begins is recorded before the switch, so a start stopped between its steps
  // (the program killed) leaves no session branch without it. A branch of that name is another
  // session's, whose record stays: the switch refuses it in git's words.
  auto taken = read_or_none(repo_dir, {"rev-parse", "--verify", "-q", std::string(kHeads) + branch});
  if (!taken) return failed(taken.error());
  if (!*taken && (place->head_ref.empty() || place->head_ref.starts_with(kHeads))) {
    if (auto recorded = record_origin(repo_dir, branch, place->head_ref); !recorded) return failed(recorded.error());
    origin_recorded = true;
  }
  if (auto checkout = run_git(repo_dir, {"checkout", "-b", branch}); !checkout) return failed(checkout.error());
  branch_made = true;
  changed = has_changes(repo_dir);
  if (!changed) return failed(changed.error());
  if (*changed) {
    if (auto added = stage_all_but_program_files(repo_dir); !added) return failed(added.error());
  }
  // Empty when the checkpoint took every change, or when what is left cannot be staged.
  if (auto committed = run_git(repo_dir, as_agent({"commit", "--allow-empty", "-m", std::string(kBaselineMessage)}));
      !committed) {
    return failed(committed.error());
  }
  std::error_code ignored;
  if (!place->index_copy.empty()) fs::remove(place->index_copy, ignored);
  return branch;
}

std::expected<void, GitError> end_session(std::string_view repo_dir, std::string_view previous_branch, bool squash) {
  if (!valid_branch_name(previous_branch)) return std::unexpected(invalid_branch(previous_branch));
  if (!run_git(repo_dir, {"rev-parse", "--is-inside-work-tree"})) {
    if (auto refused = refused_repository(repo_dir)) return std::unexpected(std::move(*refused));
    return std::unexpected(GitError::other("Not a git repository"));
  }
  // The branch's full name: "HEAD" on a detached HEAD (a rebase under way among them), whose
  // commits no branch would keep once the previous branch is checked out, so nothing is done.
  const auto ref = run_git_trimmed(repo_dir, {"rev-parse", "--symbolic-full-name", "HEAD"});
  if (!ref || !ref->starts_with(kHeads) || ref->size() == kHeads.size()) {
    return std::unexpected(GitError::other("Not on a branch"));
  }
  const std::string current = ref->substr(kHeads.size());
  // Back on the branch it started from (checked out outside the page), there is no session branch
  // to squash: the merge would change nothing, and the deletion would fail. Kept, the branch stays
  // as it is, and the user is where the end would have put them.
  if (squash && current == previous_branch) {
    return std::unexpected(GitError::other("Cannot end the session: " + current +
                                           ", the branch it would go back to, is checked out, not the session's "
                                           "branch. Check out the session's branch first."));
  }
  // A session started on a detached HEAD goes back to the commit its start recorded, given in
  // place of a branch. It is not squashed there: once its branch is deleted, the squashed commit
  // would be on no branch at all, and lost to the user at their next checkout.
  if (auto detached_at = run_git_trimmed(repo_dir, {"config", "--get", started_detached_key(current)});
      detached_at && !detached_at->empty() && *detached_at == previous_branch) {
    if (squash) {
      return std::unexpected(GitError::other(
          "Cannot squash the session: it started on a detached HEAD at " + short_hash_of(repo_dir, *detached_at) +
          ", where no branch would keep the squashed commit. End it keeping its branch, then merge that branch where "
          "the work belongs."));
    }
    if (auto back = run_git(repo_dir, {"switch", "--detach", "--end-of-options", *detached_at}); !back)
      return std::unexpected(back.error());
    return {};
  }
  if (squash) {
    if (auto staged = staged_before_squash(repo_dir, "squash the session")) return std::unexpected(std::move(*staged));
  }
  if (auto checkout = run_git(repo_dir, {"switch", "--end-of-options", std::string(previous_branch)}); !checkout) {
    return std::unexpected(checkout.error());
  }
  if (!squash) return {};
  const std::string into(previous_branch);
  // A squash that fails once the user's branch is checked out is taken back: the merge as
  // `git merge --abort` takes one back (reset --merge, which keeps the user's uncommitted edits),
  // and the session's branch checked out again, so the session is still there to end. The answer
  // says so, and where the work is when the way back fails too.
  const auto not_squashed = [&](const GitError& reason) {
    std::string text = "Could not squash the session into " + into + ": " + reason.fmt() + "\n";
    auto back = run_git(repo_dir, {"reset", "-q", "--merge"});
    if (back) back = run_git(repo_dir, {"switch", "--end-of-options", current});
    if (back) {
      text += "Nothing is merged: the session goes on, on its branch " + current + ", checked out again.";
    } else {
      text += "The session's work is on its branch " + current + ", but " + into +
              " is still checked out: " + back.error().fmt() + "\nCheck out " + current + " to end the session again.";
    }
    return std::unexpected(GitError::other(std::move(text)));
  };
  if (auto merged = run_git(repo_dir, squash_merge_args(*ref)); !merged) return not_squashed(merged.error());
  // What the merge staged, not the work tree: an untracked file is no change of the session's.
  // When git cannot tell, the commit is tried and speaks for itself.
  if (anything_staged(repo_dir).value_or(true)) {
    auto committed =
        run_git(repo_dir, as_agent(counting_submodules({"commit", "-m", "Agent session: " + current + " (squashed)"})));
    if (!committed) return not_squashed(committed.error());
  }
  if (auto deleted = run_git(repo_dir, {"branch", "-D", "--end-of-options", current}); !deleted) {
    return std::unexpected(GitError::other("The session is squashed into " + std::string(previous_branch) +
                                           ", but its branch " + current +
                                           " could not be deleted: " + deleted.error().fmt()));
  }
  return {};
}

namespace {

// A commit time in seconds, as git printed it, in milliseconds: 0 for a number past the signed
// 64-bit range, and the range's end for a forged time whose milliseconds would pass it.
std::int64_t milliseconds_of_seconds(std::uint64_t magnitude, bool negative) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(kMax) + 1 : static_cast<std::uint64_t>(kMax);
  if (magnitude > limit) return 0;
  if (magnitude > static_cast<std::uint64_t>(kMax / 1000)) return negative ? kMin : kMax;
  const auto seconds = static_cast<std::int64_t>(magnitude);
  return (negative ? -seconds : seconds) * 1000;
}

}  // namespace

std::vector<Checkpoint> session_commits(std::string_view repo_dir, std::string_view base) {
  std::vector<Checkpoint> commits;
  if (!valid_branch_name(base) || !run_git(repo_dir, {"rev-parse", "--is-inside-work-tree"})) return commits;
  auto output =
      run_git_trimmed(repo_dir, {"log", "--format=%H|%ct|%s", "--reverse", "--end-of-options", std::string(base)});
  for (auto line : output_lines(text_of(output))) {
    if (line.empty()) continue;
    auto fields = split_fields(line, 3);
    Checkpoint commit;
    commit.hash = fields.size() > 0 ? std::string(fields[0]) : std::string();
    if (fields.size() > 1) {
      std::string_view seconds = fields[1];
      bool negative = false;
      if (!seconds.empty() && (seconds[0] == '+' || seconds[0] == '-')) {
        negative = seconds[0] == '-';
        seconds.remove_prefix(1);
      }
      if (auto value = read_u64_strict(seconds); value && seconds.find('+') == std::string_view::npos) {
        commit.timestamp = milliseconds_of_seconds(*value, negative);
      }
    }
    commit.message = fields.size() > 2 ? std::string(fields[2]) : std::string();
    commit.short_hash = short_hash_of(repo_dir, commit.hash);
    commits.push_back(std::move(commit));
  }
  return commits;
}

SessionInfo session_info(std::string_view repo_dir, std::string_view base) {
  SessionInfo info;
  if (!run_git(repo_dir, {"rev-parse", "--is-inside-work-tree"})) return info;
  info.is_git_repo = true;
  if (auto branch = run_git_trimmed(repo_dir, {"branch", "--show-current"}); branch && !branch->empty()) {
    info.branch = std::move(*branch);
  }
  if (info.branch) {
    info.started_from = run_git_trimmed(repo_dir, {"config", "--get", started_from_key(*info.branch)});
    info.started_detached_at = run_git_trimmed(repo_dir, {"config", "--get", started_detached_key(*info.branch)});
  }
  info.checkpoints = session_commits(repo_dir, base);
  if (info.checkpoints.empty()) return info;
  info.initial_hash = info.checkpoints.front().hash;
  auto stat = run_git_trimmed(repo_dir, {"diff", "--no-color", "--no-ext-diff", "--stat", *info.initial_hash, "HEAD"});
  auto lines = output_lines(text_of(stat));
  if (!lines.empty()) {
    auto words = tokens(lines.back());
    if (!words.empty()) info.total_files_changed = read_u64(words.front());
  }
  return info;
}

std::expected<std::string, GitError> ensure_repo(std::string_view repo_dir) {
  if (!run_git(repo_dir, {"rev-parse", "--git-dir"})) {
    if (auto refused = refused_repository(repo_dir)) return std::unexpected(std::move(*refused));
    if (auto init = run_git(repo_dir, {"init"}); !init) return std::unexpected(init.error());
    (void)stage_all_but_program_files(repo_dir);
    if (auto first = run_git(repo_dir, as_agent({"commit", "--allow-empty", "-m", "Initial commit"})); !first) {
      return std::unexpected(first.error());
    }
  }
  return run_git(repo_dir, {"branch", "--show-current"});
}

namespace {

// A failed merge is not undone: the error says where it was left.
GitError left_on(const std::string& into, GitError error) {
  if (error.kind == GitError::Kind::CommandFailed)
    error.message += "\nThe merge is left as git stopped it, with " + into + " checked out.";
  return error;
}

}  // namespace

std::expected<std::string, GitError> squash_merge(std::string_view repo_dir, std::string_view target,
                                                  std::string_view source, bool squash) {
  const std::string from(source);
  const std::string into(target);
  if (!valid_branch_name(into)) return std::unexpected(invalid_branch(into));
  if (!valid_branch_name(from)) return std::unexpected(invalid_branch(from));
  if (squash) {
    if (auto staged = staged_before_squash(repo_dir, "squash-merge " + from + " into " + into))
      return std::unexpected(std::move(*staged));
  }
  if (auto checkout = run_git(repo_dir, {"switch", "--end-of-options", into}); !checkout) {
    return std::unexpected(checkout.error());
  }
  if (!squash) {
    // A merge that commits, whatever branch.<name>.mergeOptions gives every merge into the branch
    // (--squash, --no-commit): git would stop short of the commit and answer success.
    Args merge = own_message_args();
    merge.insert(merge.end(),
                 {"merge", "--no-squash", "--commit", "-m", "Merge arena winner: " + from, "--end-of-options", from});
    if (auto merged = run_git(repo_dir, merge);
        !merged) {
      return std::unexpected(left_on(into, std::move(merged.error())));
    }
    return "Merged " + from + " into " + into;
  }
  if (auto merged = run_git(repo_dir, squash_merge_args(from)); !merged) {
    return std::unexpected(left_on(into, std::move(merged.error())));
  }
  // What the merge staged, not the work tree: the user's own edits and untracked files there are
  // none of the winner's. When git cannot tell, the commit is tried and speaks for itself.
  if (anything_staged(repo_dir).value_or(true)) {
    Args commit = own_message_args();
    const Args counted = counting_submodules({"commit", "-m", "Merge arena winner: " + from + " (squashed)"});
    commit.insert(commit.end(), counted.begin(), counted.end());
    if (auto committed = run_git(repo_dir, commit);
        !committed) {
      return std::unexpected(committed.error());
    }
  }
  return "Squash-merged " + from + " into " + into;
}

DiffSummary diff_stat(std::string_view repo_dir, std::string_view base) {
  DiffSummary summary;
  const std::string range = std::string(base) + "..HEAD";
  // git's own text, whatever colour or external diff program the user's settings name.
  auto stat = run_git_trimmed(repo_dir, {"diff", "--no-color", "--no-ext-diff", "--stat", "--end-of-options", range});
  summary.stat = stat ? std::move(*stat) : std::string("(no changes)");
  summary.patch =
      run_git_trimmed(repo_dir, {"diff", "--no-color", "--no-ext-diff", "--end-of-options", range}).value_or("");
  return summary;
}

}  // namespace tx_git
