#include "commands/worktree/worktree_git.h"

#include <map>

#include "commands/worktree/arena_settings.h"
#include "tx_git/changes.h"
#include "tx_git/checkpoint.h"
#include "tx_git/run_git.h"
#include "tx_git/run_git_forms.h"
#include "tx_git/session.h"
#include "tx_git/text_rules.h"

namespace kestrune::commands::worktree {
namespace {

constexpr std::string_view kAgentName = "Arena Agent";

}  // namespace

std::expected<std::string, std::string> ensure_source_repo(std::string_view folder) {
  auto branch = tx_git::ensure_repo(folder);
  if (!branch) return std::unexpected(branch.error().fmt());
  return std::move(*branch);
}

std::expected<void, std::string> git_worktree_add(std::string_view repo, std::string_view path,
                                                  std::string_view branch) {
  auto added = tx_git::run_git(repo, {"worktree", "add", "-b", std::string(branch), "--end-of-options", std::string(path)});
  if (!added) return std::unexpected(added.error().fmt());
  return {};
}

std::optional<std::string> commit_agent_work(std::string_view worktree, std::string_view message) {
  // Every untracked file counts, whatever status.showUntrackedFiles hides: an agent's new files
  // are its work.
  auto status = tx_git::run_git_trimmed(worktree, {"status", "--porcelain", "--untracked-files=all"});
  if (!status || status->empty()) return std::nullopt;
  if (!tx_git::stage_all_but_program_files(worktree)) return std::nullopt;
  auto commit = tx_git::identity_args(kAgentName, ArenaSettings::from_environment().agent_email);
  const auto own = tx_git::own_message_args();
  commit.insert(commit.end(), own.begin(), own.end());
  commit.insert(commit.end(), {"commit", "-m", std::string(message)});
  if (!tx_git::run_git(worktree, commit)) return std::nullopt;
  auto hash = tx_git::run_git(worktree, {"rev-parse", "HEAD"});
  if (!hash) return std::nullopt;
  return std::move(*hash);
}

std::expected<std::string, std::string> squash_into_base(std::string_view repo, std::string_view base_branch,
                                                         std::string_view agent_branch, bool squash) {
  auto merged = tx_git::squash_merge(repo, base_branch, agent_branch, squash);
  if (!merged) return std::unexpected(merged.error().fmt());
  return std::move(*merged);
}

tx_git::DiffSummary diff_stat(std::string_view worktree, std::string_view base_branch) {
  return tx_git::diff_stat(worktree, base_branch);
}

std::vector<AgentDiffFile> diff_files(std::string_view worktree, std::string_view base_branch) {
  const std::string range = std::string(base_branch) + "..HEAD";
  // The "-z" forms give every name as it is (no quoting, line feeds kept) and a rename's new
  // path as a record of its own, where the plain numstat writes "old => new".
  std::map<std::string, std::string, std::less<>> statuses;
  auto names = tx_git::run_git_trimmed(worktree, {"diff", "--name-status", "-z", "--end-of-options", range});
  const auto records = tx_git::nul_records(tx_git::text_of(names));
  for (std::size_t i = 0; i + 1 < records.size(); i += 2) {
    const std::string_view status = records[i];
    // A rename or copy names the old path, then the new one, which the counts go by.
    if ((status.starts_with('R') || status.starts_with('C')) && i + 2 < records.size()) ++i;
    statuses[std::string(records[i + 1])] = std::string(status);
  }
  std::vector<AgentDiffFile> files;
  auto counts = tx_git::run_git_trimmed(worktree, {"diff", "--numstat", "-z", "--end-of-options", range});
  for (auto& change : tx_git::parse_numstat_records(tx_git::text_of(counts), "M")) {
    AgentDiffFile file;
    auto found = statuses.find(change.file_path);
    file.status = found == statuses.end() ? "M" : found->second;
    file.path = std::move(change.file_path);
    file.additions = change.additions;
    file.deletions = change.deletions;
    files.push_back(std::move(file));
  }
  return files;
}

void remove_agent_worktree(std::string_view repo, const ArenaAgent& agent, bool keep_branch) {
  (void)tx_git::run_git(repo, {"worktree", "remove", "--force", "--end-of-options", agent.worktree_path});
  if (!keep_branch) (void)tx_git::run_git(repo, {"branch", "-D", "--end-of-options", agent.branch_name});
}

}  // namespace kestrune::commands::worktree
