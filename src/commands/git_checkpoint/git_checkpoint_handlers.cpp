// Thin commands over the git layer's session operations; a git failure answers its display text.
#include <expected>
#include <optional>
#include <string>

#include "commands/git_checkpoint/git_checkpoint_args.h"
#include "commands/git_checkpoint/git_checkpoint_command_table.h"
#include "shell/bind.h"
#include "tx_git/checkpoint.h"
#include "tx_git/ref_rules.h"
#include "tx_git/repository_refusal.h"
#include "tx_git/run_git.h"
#include "tx_git/session.h"

namespace kestrune::commands::git_checkpoint {
namespace {

std::expected<SessionStarted, std::string> start(SessionStartArgs args) {
  auto branch = tx_git::start_session(args.sandbox_path, args.session_id);
  if (!branch) return std::unexpected(branch.error().fmt());
  auto head = tx_git::run_git(args.sandbox_path, {"rev-parse", "HEAD"});
  if (!head) return std::unexpected(head.error().fmt());
  return SessionStarted{std::move(*branch), std::move(*head)};
}

std::expected<void, std::string> revert(RevertArgs args) {
  // Only hexadecimal digits reach git: this git's reset takes no "--end-of-options".
  if (!tx_git::valid_commit_hash(args.commit_hash)) return std::unexpected("Invalid commit hash: " + args.commit_hash);
  auto reset = tx_git::run_git(args.sandbox_path, {"reset", "--hard", args.commit_hash});
  if (!reset) return std::unexpected(reset.error().fmt());
  return {};
}

std::expected<std::string, std::string> end(SessionEndArgs args) {
  auto ended = tx_git::end_session(args.sandbox_path, args.previous_branch, args.squash);
  if (!ended) return std::unexpected(ended.error().fmt());
  if (args.squash) return "Squashed and merged to " + args.previous_branch;
  return "Switched back to " + args.previous_branch + ". Session branch preserved.";
}

}  // namespace

const shell::Command git_session_start_command = shell::bind<start>;
// No checkpoint reads as a clean tree, but for one refused in words (git in the middle of a
// merge, ...) and a repository git refuses to work in, which answer their reason.
const shell::Command git_checkpoint_now_command =
    shell::bind<[](CheckpointNowArgs args) -> std::expected<std::optional<tx_git::Checkpoint>, std::string> {
      auto made = tx_git::checkpoint_commit(args.sandbox_path, "manual", args.message);
      if (made) return std::move(*made);
      if (!made.error().reason.empty()) return std::unexpected(std::move(made.error().reason));
      if (auto refused = tx_git::refused_repository(args.sandbox_path)) return std::unexpected(refused->fmt());
      return std::nullopt;
    }>;
const shell::Command git_get_session_info_command =
    shell::bind<[](SessionInfoArgs args) { return tx_git::session_info(args.sandbox_path, args.session_branch); }>;
const shell::Command git_revert_command = shell::bind<revert>;
const shell::Command git_session_end_command = shell::bind<end>;

}  // namespace kestrune::commands::git_checkpoint
