#include "commands/worktree/arena_registry.h"

#include <map>

namespace kestrune::commands::worktree {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<RunningArena>, std::less<>> runs;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

bool RunningArena::wait_done(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex);
  return ended.wait_for(lock, limit, [this] { return done; });
}

std::shared_ptr<RunningArena> register_arena(const std::string& arena_id) {
  auto run = std::make_shared<RunningArena>();
  std::lock_guard lock(registry().mutex);
  registry().runs[arena_id] = run;
  return run;
}

std::shared_ptr<RunningArena> running_arena(std::string_view arena_id) {
  std::lock_guard lock(registry().mutex);
  auto it = registry().runs.find(arena_id);
  return it == registry().runs.end() ? nullptr : it->second;
}

void finish_arena(const std::string& arena_id) {
  std::shared_ptr<RunningArena> run;
  {
    std::lock_guard lock(registry().mutex);
    auto it = registry().runs.find(arena_id);
    if (it == registry().runs.end()) return;
    run = it->second;
    registry().runs.erase(it);
  }
  {
    std::lock_guard lock(run->mutex);
    run->done = true;
  }
  run->ended.notify_all();
}

std::mutex& arena_write_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace kestrune::commands::worktree
