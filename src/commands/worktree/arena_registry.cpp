#include "commands/worktree/arena_registry.h"

namespace kestrune::commands::worktree {
namespace {

runtime::RunRegistry& registry() {
  static runtime::RunRegistry instance;
  return instance;
}

}  // namespace

std::shared_ptr<RunningArena> register_arena(const std::string& arena_id) { return registry().replace(arena_id); }

std::shared_ptr<RunningArena> running_arena(std::string_view arena_id) { return registry().find(arena_id); }

void finish_arena(const std::string& arena_id) { registry().finish(arena_id); }

std::mutex& arena_write_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace kestrune::commands::worktree
