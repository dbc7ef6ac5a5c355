#pragma once
// The background run of one arena: every agent works at once under the arena's time limit,
// their outcomes are recorded, completed agents are reviewed, and the arena is closed.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "commands/worktree/arena_registry.h"
#include "commands/worktree/runner.h"

namespace kestrune::commands::worktree {

inline constexpr std::string_view kTimedOut = "Agent timed out — exceeded maximum duration";
inline constexpr std::string_view kCancelled = "Arena cancelled";

using AgentWork = std::function<std::expected<AgentRunOutcome, std::string>(const AgentLimits& limits)>;

// Runs `work` with a deadline of `max_duration_secs` from now; when it passes first, the work is
// stopped (its child programs killed) and waited for, and the answer is kTimedOut. A stop of
// `arena_stop` stops the work too. A work that throws answers "Agent task failed: …".
std::expected<AgentRunOutcome, std::string> run_agent_with_time_limit(std::uint64_t max_duration_secs,
                                                                      std::stop_token arena_stop, AgentWork work);

struct ArenaRunInput {
  Arena arena;
  ArenaKeys keys;
  AgentRunConfig config;
  std::shared_ptr<shell::AppHandle> app;
  std::shared_ptr<RunningArena> running;
  AgentLoopFn loop;  // empty: providers::run_agent
};

// The body of the run task; never fails; ends after "arena_completed".
void run_arena(ArenaRunInput input);

// Saves the run's copy under the write lock, keeping a cancel or a winner stored meanwhile;
// an arena removed meanwhile stays removed.
void save_run_copy(Arena& arena);

}  // namespace kestrune::commands::worktree
