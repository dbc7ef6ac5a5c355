#include "tx_git/session.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

#include "tx_git/checkpoint.h"
#include "tx_git/ref_rules.h"
#include "tx_git/run_git.h"
#include "tx_git/run_git_forms.h"
#include "tx_git/text_rules.h"

namespace tx_git {
namespace {

constexpr std::string_view kBaselineMessage = "Agent session start — clean baseline";

using Args = std::vector<std::string>;

// `args` run with the agent's identity on the command line.
Args as_agent(Args args) {
  Args full = identity_args(kAgentUserName, kAgentUserEmail);
  full.insert(full.end(), args.begin(), args.end());
  return full;
}

bool dirty(std::string_view repo_dir) {
  auto status = run_git_trimmed(repo_dir, {"status", "--porcelain"});
  return status && !status->empty();
}

GitError invalid_branch(std::string_view name) { return GitError::other("Invalid branch name: " + std::string(name)); }

std::string short_hash_of(std::string_view repo_dir, const std::string& hash) {
  if (auto short_hash = run_git_trimmed(repo_dir, {"rev-parse", "--short", hash})) return *short_hash;
  return hash.substr(0, 7);
}

}  // namespace

std::string session_branch_name(std::string_view session_id) {
  return std::string(kSessionBranchPrefix) + std::string(session_id);
}

std::vector<std::string> identity_args(std::string_view name, std::string_view email) {
  return {"-c", "user.name=" + std::string(name), "-c", "user.email=" + std::string(email)};
}

std::expected<std::string, GitError> start_session(std::string_view repo_dir, std::string_view session_id) {
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::path(repo_dir), error)) {
    return std::unexpected(GitError::other("Not a directory: " + std::string(repo_dir)));
  }
  if (!run_git(repo_dir, {"rev-parse", "--is-inside-work-tree"})) {
    if (auto init = run_git(repo_dir, {"init"}); !init) return std::unexpected(init.error());
    (void)run_git(repo_dir, {"add", "-A"});
    if (auto first = run_git(repo_dir, as_agent({"commit", "--allow-empty", "-m", "Initial commit"})); !first) {
      return std::unexpected(first.error());
    }
  }
  const std::string branch = session_branch_name(session_id);
  if (!valid_branch_name(branch)) return std::unexpected(invalid_branch(branch));
  if (dirty(repo_dir)) {
    (void)run_git(repo_dir, {"add", "-A"});
    (void)run_git(repo_dir, as_agent({"commit", "-m", "Pre-session checkpoint: uncommitted changes"}));
  }
  if (auto checkout = run_git(repo_dir, {"checkout", "-b", branch}); !checkout) {
    return std::unexpected(checkout.error());
  }
  Args baseline;
  if (dirty(repo_dir)) {
    (void)run_git(repo_dir, {"add", "-A"});
    baseline = as_agent({"commit", "-m", std::string(kBaselineMessage)});
  } else {
    baseline = as_agent({"commit", "--allow-empty", "-m", std::string(kBaselineMessage)});
  }
  if (auto committed = run_git(repo_dir, baseline); !committed) return std::unexpected(committed.error());
  return branch;
}

std::expected<void, GitError> end_session(std::string_view repo_dir, std::string_view previous_branch, bool squash) {
  if (!valid_branch_name(previous_branch)) return std::unexpected(invalid_branch(previous_branch));
  if (!run_git(repo_dir, {"rev-parse", "--is-inside-work-tree"})) {
    return std::unexpected(GitError::other("Not a git repository"));
  }
  // The branch's full name: "HEAD" on a detached HEAD (a rebase under way among them), whose
  // commits no branch would keep once the previous branch is checked out, so nothing is done.
  constexpr std::string_view kHeads = "refs/heads/";
  const auto ref = run_git_trimmed(repo_dir, {"rev-parse", "--symbolic-full-name", "HEAD"});
  if (!ref || !ref->starts_with(kHeads) || ref->size() == kHeads.size()) {
    return std::unexpected(GitError::other("Not on a branch"));
  }
  const std::string current = ref->substr(kHeads.size());
  if (auto checkout = run_git(repo_dir, {"switch", "--end-of-options", std::string(previous_branch)}); !checkout) {
    return std::unexpected(checkout.error());
  }
  if (!squash) return {};
  if (auto merged = run_git(repo_dir, {"merge", "--squash", "--end-of-options", *ref}); !merged) {
    return std::unexpected(merged.error());
  }
  // What the merge staged, not the work tree: an untracked file is no change of the session's.
  // When git cannot tell, the commit is tried and speaks for itself.
  const auto staged = run_git(repo_dir, {"diff", "--cached", "--name-only", "-z"});
  if (!staged || !staged->empty()) {
    auto committed = run_git(repo_dir, as_agent({"commit", "-m", "Agent session: " + current + " (squashed)"}));
    if (!committed) return std::unexpected(committed.error());
  }
  (void)run_git(repo_dir, {"branch", "-D", "--end-of-options", current});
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
  info.checkpoints = session_commits(repo_dir, base);
  if (info.checkpoints.empty()) return info;
  info.initial_hash = info.checkpoints.front().hash;
  auto stat = run_git_trimmed(repo_dir, {"diff", "--stat", *info.initial_hash, "HEAD"});
  auto lines = output_lines(text_of(stat));
  if (!lines.empty()) {
    auto words = tokens(lines.back());
    if (!words.empty()) info.total_files_changed = read_u64(words.front());
  }
  return info;
}

std::expected<std::string, GitError> ensure_repo(std::string_view repo_dir) {
  if (!run_git(repo_dir, {"rev-parse", "--git-dir"})) {
    if (auto init = run_git(repo_dir, {"init"}); !init) return std::unexpected(init.error());
    (void)run_git(repo_dir, {"add", "-A"});
    if (auto first = run_git(repo_dir, as_agent({"commit", "--allow-empty", "-m", "Initial commit"})); !first) {
      return std::unexpected(first.error());
    }
  }
  return run_git(repo_dir, {"branch", "--show-current"});
}

std::expected<std::string, GitError> squash_merge(std::string_view repo_dir, std::string_view target,
                                                  std::string_view source, bool squash) {
  const std::string from(source);
  const std::string into(target);
  if (!valid_branch_name(into)) return std::unexpected(invalid_branch(into));
  if (!valid_branch_name(from)) return std::unexpected(invalid_branch(from));
  if (auto checkout = run_git(repo_dir, {"switch", "--end-of-options", into}); !checkout) {
    return std::unexpected(checkout.error());
  }
  if (!squash) {
    if (auto merged = run_git(repo_dir, {"merge", "-m", "Merge arena winner: " + from, "--end-of-options", from});
        !merged) {
      return std::unexpected(merged.error());
    }
    return "Merged " + from + " into " + into;
  }
  if (auto merged = run_git(repo_dir, {"merge", "--squash", "--end-of-options", from}); !merged) return std::unexpected(merged.error());
  if (dirty(repo_dir)) {
    (void)run_git(repo_dir, {"add", "-A"});
    if (auto committed = run_git(repo_dir, {"commit", "-m", "Merge arena winner: " + from + " (squashed)"});
        !committed) {
      return std::unexpected(committed.error());
    }
  }
  return "Squash-merged " + from + " into " + into;
}

DiffSummary diff_stat(std::string_view repo_dir, std::string_view base) {
  DiffSummary summary;
  const std::string range = std::string(base) + "..HEAD";
  auto stat = run_git_trimmed(repo_dir, {"diff", "--stat", "--end-of-options", range});
  summary.stat = stat ? std::move(*stat) : std::string("(no changes)");
  summary.patch = run_git_trimmed(repo_dir, {"diff", "--end-of-options", range}).value_or("");
  return summary;
}

}  // namespace tx_git
