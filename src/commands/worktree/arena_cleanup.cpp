#include "commands/worktree/arena_cleanup.h"

#include <filesystem>
#include <system_error>

#include "base/logger.h"
#include "base/real_path.h"
#include "commands/worktree/arena_registry.h"
#include "commands/worktree/arena_run.h"
#include "commands/worktree/arena_store.h"
#include "tx_git/ref_rules.h"
#include "tx_git/run_git.h"

namespace kestrune::commands::worktree {
namespace {

namespace fs = std::filesystem;

auto logger() { return base::logger_for("kestrune_lib::commands::worktree"); }

// Inside `root` (and not `root` itself), by its written form and by its real path.
bool inside_folder(const std::string& text, const fs::path& root) {
  const fs::path path(text);
  if (!path.is_absolute()) return false;
  const fs::path normal = path.lexically_normal();
  if (normal == root.lexically_normal() || !base::path_inside(normal, root.lexically_normal())) return false;
  auto real_root = base::resolve_with_symlinks(root);
  auto real_path = base::resolve_with_symlinks(normal);
  return real_root && real_path && *real_path != *real_root && base::path_inside(*real_path, *real_root);
}

}  // namespace

std::string arena_branch_prefix(std::string_view arena_id) { return "wt-" + std::string(arena_id.substr(0, 8)) + "-"; }

std::expected<void, std::string> remove_arena_files(std::string_view arena_id, const Arena& arena) {
  if (!is_single_name(arena_id)) return std::unexpected(std::string("Arena not found"));
  const fs::path folder = arena_dir(arena_id);
  const fs::path worktrees = folder / "worktrees";
  const std::string prefix = arena_branch_prefix(arena_id);
  std::error_code error;
  const bool repository = fs::is_directory(fs::path(arena.source_repo), error);
  for (const auto& agent : arena.agents) {
    if (!repository) break;
    if (inside_folder(agent.worktree_path, worktrees)) {
      (void)tx_git::run_git(arena.source_repo,
                            {"worktree", "remove", "--force", "--end-of-options", agent.worktree_path});
    } else {
      logger()->warn("[worktree] Not removing worktree outside the arena: {}", agent.worktree_path);
    }
    const bool winner = arena.winner_agent_id && *arena.winner_agent_id == agent.id;
    if (winner) continue;
    if (agent.branch_name.starts_with(prefix) && tx_git::valid_branch_name(agent.branch_name)) {
      (void)tx_git::run_git(arena.source_repo, {"branch", "-D", "--end-of-options", agent.branch_name});
    } else {
      logger()->warn("[worktree] Not deleting branch outside the arena: {}", agent.branch_name);
    }
  }
  if (fs::exists(folder, error)) {
    fs::remove_all(folder, error);
    if (error) return std::unexpected("Delete arena dir: " + error.message());
  }
  return {};
}

namespace {

// A run the last process did not live to finish ends as a stopped one: its agents that had not
// ended are cancelled, so the page offers clean-up and the winner choice as after a cancel.
void stop_interrupted_run(const std::string& id) {
  std::lock_guard lock(arena_write_lock());
  auto arena = store::load_arena(id);
  if (!arena || !*arena || (*arena)->status != ArenaStatus::running) return;
  // A run of this process is alive and saves its own outcome.
  if (running_arena(id)) return;
  const std::string now = now_iso8601();
  Arena& stopped = **arena;
  stopped.status = ArenaStatus::cancelled;
  stopped.completed_at = now;
  for (auto& agent : stopped.agents) {
    if (agent.status != AgentStatus::pending && agent.status != AgentStatus::running) continue;
    agent.status = AgentStatus::cancelled;
    agent.completed_at = now;
    agent.error = std::string(kCancelled);
  }
  if (auto saved = store::save_arena(stopped); !saved) {
    logger()->warn("[worktree] Interrupted arena {} not marked: {}", id, saved.error());
  }
}

}  // namespace

void sweep_unfinished_arenas() {
  std::error_code error;
  for (fs::directory_iterator it(arenas_dir(), error), end; !error && it != end; it.increment(error)) {
    const std::string id = it->path().filename().string();
    auto arena = store::load_arena(id);
    if (!arena || !*arena) continue;
    if ((*arena)->status == ArenaStatus::running) {
      stop_interrupted_run(id);
      continue;
    }
    if ((*arena)->status != ArenaStatus::creating) continue;
    if (auto removed = remove_arena_files(id, **arena); !removed) {
      logger()->warn("[worktree] Unfinished arena {} not removed: {}", id, removed.error());
    }
  }
}

}  // namespace kestrune::commands::worktree
