// The arena commands: create, list, read, models, logs, diffs, cancel, accept a winner, clean up.
#include <filesystem>
#include <system_error>

#include "commands/worktree/agent_confinement.h"
#include "commands/worktree/arena_cleanup.h"
#include "commands/worktree/arena_create.h"
#include "commands/worktree/arena_registry.h"
#include "commands/worktree/arena_store.h"
#include "commands/worktree/model_options.h"
#include "commands/worktree/worktree_args.h"
#include "commands/worktree/worktree_command_table.h"
#include "commands/worktree/worktree_git.h"
#include "shell/app_handle.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::worktree {
namespace {

// How long a clean-up waits for a cancelled run to stop its agents.
constexpr std::chrono::seconds kCancelWait{60};

std::expected<Arena, std::string> load_existing(std::string_view id) {
  auto loaded = store::load_arena(id);
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) return std::unexpected(std::string("Arena not found"));
  return std::move(**loaded);
}

std::expected<Arena, std::string> create(CreateArenaArgs args, state::AppState& state, shell::AppHandle& app) {
  return create_arena(args.request, gather_arena_keys(state), app.shared_from_this(), {}, confinement_available());
}

std::expected<std::optional<Arena>, std::string> get(ArenaIdArgs args) { return store::load_arena(args.id); }

std::vector<AgentActivity> logs(ArenaLogsArgs args) { return store::read_activity_log(args.arena_id, args.agent_id); }

std::expected<std::vector<AgentDiff>, std::string> diffs(ArenaIdArgs args) {
  auto arena = load_existing(args.id);
  if (!arena) return std::unexpected(arena.error());
  std::vector<AgentDiff> out;
  for (const auto& agent : arena->agents) {
    if (agent.status != AgentStatus::completed) continue;
    auto summary = diff_stat(agent.worktree_path, arena->source_branch);
    out.push_back({agent.id, agent.label, std::move(summary.stat), std::move(summary.patch),
                   diff_files(agent.worktree_path, arena->source_branch)});
  }
  return out;
}

std::expected<void, std::string> cancel(ArenaIdArgs args) {
  {
    std::lock_guard lock(arena_write_lock());
    auto arena = load_existing(args.id);
    if (!arena) return std::unexpected(arena.error());
    arena->status = ArenaStatus::cancelled;
    arena->completed_at = now_iso8601();
    if (auto saved = store::save_arena(*arena); !saved) return std::unexpected(saved.error());
  }
  if (auto run = running_arena(args.id)) run->stop.request_stop();
  return {};
}

std::expected<std::string, std::string> accept(AcceptWinnerArgs args) {
  std::lock_guard lock(arena_write_lock());
  auto arena = load_existing(args.id);
  if (!arena) return std::unexpected(arena.error());
  const ArenaAgent* winner = nullptr;
  for (const auto& agent : arena->agents) {
    if (agent.id == args.agent_id) {
      winner = &agent;
      break;
    }
  }
  if (!winner) return std::unexpected(std::string("Agent not found"));
  auto merged = squash_into_base(arena->source_repo, arena->source_branch, winner->branch_name, args.squash);
  if (!merged) return std::unexpected(merged.error());
  arena->winner_agent_id = args.agent_id;
  if (auto saved = store::save_arena(*arena); !saved) return std::unexpected(saved.error());
  return std::move(*merged);
}

std::expected<void, std::string> cleanup(ArenaIdArgs args) {
  auto arena = load_existing(args.id);
  if (!arena) return std::unexpected(arena.error());
  if (auto run = running_arena(args.id)) {
    run->stop.request_stop();
    (void)run->wait_done(kCancelWait);
  }
  std::lock_guard lock(arena_write_lock());
  if (auto reloaded = store::load_arena(args.id); reloaded && *reloaded) arena = std::move(**reloaded);
  return remove_arena_files(args.id, *arena);
}

}  // namespace

const shell::Command wt_create_arena_command = shell::bind<create>;
const shell::Command wt_list_arenas_command = shell::bind<[] { return store::list_arenas(); }>;
const shell::Command wt_get_arena_command = shell::bind<get>;
const shell::Command wt_get_models_command = shell::bind<[] { return mc_model_options(); }>;
const shell::Command wt_get_confinement_command = shell::bind<[] { return confinement_available(); }>;
const shell::Command wt_get_logs_command = shell::bind<logs>;
const shell::Command wt_get_diffs_command = shell::bind<diffs>;
const shell::Command wt_cancel_arena_command = shell::bind<cancel>;
const shell::Command wt_accept_winner_command = shell::bind<accept>;
const shell::Command wt_cleanup_arena_command = shell::bind<cleanup>;

}  // namespace kestrune::commands::worktree
