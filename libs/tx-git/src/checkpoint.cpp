#include "tx_git/checkpoint.h"

#include <chrono>

#include "tx_git/run_git.h"
#include "tx_git/session.h"

namespace tx_git {
namespace {

std::int64_t now_millis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

}  // namespace

std::string checkpoint_message(std::string_view kind, std::string_view description) {
  std::string message = "tx-agent: ";
  message += kind;
  message += " — ";
  message += description;
  return message;
}

// Three git processes: stage, commit and name the commit. A tree with nothing to commit, or a
// folder outside any work tree, makes `add` or `commit` fail, which is the same "no checkpoint".
std::optional<Checkpoint> checkpoint_commit(std::string_view repo_dir, std::string_view kind,
                                            std::string_view description) {
  std::string message = checkpoint_message(kind, description);
  if (!run_git(repo_dir, {"add", "-A"})) return std::nullopt;
  // The identity goes on this commit only, never into the repository's configuration.
  auto commit = identity_args(kAgentUserName, kAgentUserEmail);
  commit.insert(commit.end(), {"commit", "--quiet", "-m", message});
  if (!run_git(repo_dir, commit)) return std::nullopt;
  // The full hash, then the short one as the repository abbreviates it.
  auto names = run_git(repo_dir, {"rev-parse", "HEAD", "--short", "HEAD"});
  if (!names) return std::nullopt;
  const auto line_end = names->find('\n');
  Checkpoint checkpoint;
  checkpoint.hash = names->substr(0, line_end);
  checkpoint.short_hash = line_end == std::string::npos ? checkpoint.hash.substr(0, 7) : names->substr(line_end + 1);
  checkpoint.message = std::move(message);
  checkpoint.timestamp = now_millis();
  return checkpoint;
}

}  // namespace tx_git
