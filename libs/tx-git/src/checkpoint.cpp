#include "tx_git/checkpoint.h"

#include <chrono>

#include "tx_git/run_git.h"
#include "tx_git/session.h"

namespace tx_git {
namespace {

// The output, or nothing when git failed: for the steps whose failure only means "no answer".
std::optional<std::string> run_git_trimmed(std::string_view repo_dir, const std::vector<std::string>& args) {
  auto ran = run_git(repo_dir, args);
  if (!ran) return std::nullopt;
  return std::move(*ran);
}

std::string short_hash_of(std::string_view repo_dir, const std::string& hash) {
  if (auto short_hash = run_git_trimmed(repo_dir, {"rev-parse", "--short", hash})) return *short_hash;
  return hash.substr(0, 7);
}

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

std::optional<Checkpoint> checkpoint_commit(std::string_view repo_dir, std::string_view kind,
                                            std::string_view description) {
  if (!run_git(repo_dir, {"rev-parse", "--is-inside-work-tree"})) return std::nullopt;
  auto status = run_git_trimmed(repo_dir, {"status", "--porcelain"});
  if (!status || status->empty()) return std::nullopt;
  std::string message = checkpoint_message(kind, description);
  if (!run_git(repo_dir, {"add", "-A"})) return std::nullopt;
  // The identity goes on this commit only, never into the repository's configuration.
  auto commit = identity_args(kAgentUserName, kAgentUserEmail);
  commit.insert(commit.end(), {"commit", "-m", message});
  if (!run_git(repo_dir, commit)) return std::nullopt;
  auto hash = run_git(repo_dir, {"rev-parse", "HEAD"});
  if (!hash) return std::nullopt;
  Checkpoint checkpoint;
  checkpoint.short_hash = short_hash_of(repo_dir, *hash);
  checkpoint.hash = std::move(*hash);
  checkpoint.message = std::move(message);
  checkpoint.timestamp = now_millis();
  return checkpoint;
}

}  // namespace tx_git
