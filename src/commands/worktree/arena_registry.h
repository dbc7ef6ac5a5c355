#pragma once
// The arenas running in this process, each with the stop source that a cancel or a clean-up
// uses to end its agents, and the lock every writer of an arena.json takes around its
// load-change-save.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "runtime/run_registry.h"

namespace kestrune::commands::worktree {

using RunningArena = runtime::RunningJob;

// Registers a run about to start; the entry stays until `finish_arena`.
std::shared_ptr<RunningArena> register_arena(const std::string& arena_id);
std::shared_ptr<RunningArena> running_arena(std::string_view arena_id);
void finish_arena(const std::string& arena_id);

// Held by every load-change-save of an arena.json.
std::mutex& arena_write_lock();

}  // namespace kestrune::commands::worktree
