#pragma once
// Checkpoint commits of an agent's work: everything the agent changed, committed under the
// agent's own identity with a message that marks it as the agent's.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "tx_git/git_error.h"

namespace tx_git {

inline constexpr std::string_view kAgentUserName = "VO Zadoz";
inline constexpr std::string_view kAgentUserEmail = "agent@kestrune.local";
// What starts every checkpoint commit's message, and every session branch's name.
inline constexpr std::string_view kCheckpointMarker = "tx-agent:";
inline constexpr std::string_view kSessionBranchPrefix = "tx-session-";

// What the program itself keeps inside a folder it commits in, as gitignore patterns relative to
// that folder: the agent runs' session logs and a running mission's journal. They are listed in
// the repository's exclude file where it can be written, and kept out of every commit the layer
// stages everything for, whatever that file holds.
inline constexpr std::string_view kSessionLogPattern = "logs/agent-sessions/";
inline constexpr std::string_view kMissionJournalPattern = ".kestrune/missions/*.journal";
inline constexpr std::array<std::string_view, 2> kProgramFilePatterns = {kSessionLogPattern, kMissionJournalPattern};

// Stages every change of the work tree as `add -A` does, then takes the program's own files below
// `repo_dir` (kProgramFilePatterns, relative to it) back out of the index, whatever the exclude
// file says: an untracked one leaves it, a tracked one keeps what its last commit holds, and one
// whose change (or removal) the user had staged keeps that, never the program's later writes.
// Patterns, not given to `add`: git fails an add whose pathspec meets a path the exclude file
// lists. The patterns are read as such whatever the user's GIT_*_PATHSPECS say.
// A repository inside the work tree that git was never told of (an untracked folder git lists as
// one: a ".git" folder or "gitdir:" file in it) stays untracked: staged, it would be a submodule
// nobody added, entered by every later status and diff. A submodule the index already has is
// staged as before. While git is in the middle of a merge, rebase, cherry-pick, revert, `git am`
// or bisect, or paths are unmerged (work_in_progress.h), nothing is staged and the error says so.
std::expected<void, GitError> stage_all_but_program_files(std::string_view repo_dir);

// One agent commit; the payload of "agent-git-checkpoint".
struct Checkpoint {
  std::string hash;
  std::string short_hash;
  std::string message;
  std::int64_t timestamp = 0;  // milliseconds since the Unix epoch
};
inline auto describe(kestrune::records::For<Checkpoint> r) {
  return r.record("Checkpoint", r.required("hash", &Checkpoint::hash), r.required("shortHash", &Checkpoint::short_hash),
                  r.required("message", &Checkpoint::message), r.required("timestamp", &Checkpoint::timestamp));
}

// "tx-agent: {kind} — {description}".
std::string checkpoint_message(std::string_view kind, std::string_view description);

// Why no checkpoint was made. `reason` is empty where there was nothing to make one of: the folder
// is in no work tree, the tree is clean, or a git step failed. Otherwise it says in words why
// none was made ("No checkpoint was made: git is in the middle of something: a merge is in
// progress (MERGE_HEAD); unmerged paths: a.txt. Finish or abort it first.").
struct NoCheckpoint {
  std::string reason;
};

// Stages everything but the program's own files (stage_all_but_program_files) and commits it with
// the checkpoint message under the agent's identity. While git is in the middle of something
// (work_in_progress.h) nothing is staged or committed: the index, the work tree and git's state
// files stay as they are, and the answer gives the reason.
std::expected<Checkpoint, NoCheckpoint> checkpoint_commit(std::string_view repo_dir, std::string_view kind,
                                                          std::string_view description);

}  // namespace tx_git
