#include "commands/deep_research/tasks_left_running.h"

#include <string_view>

#include "base/logger.h"
#include "commands/deep_research/deep_research_commands.h"
#include "commands/deep_research/deep_research_settings.h"
#include "commands/deep_research/provider_runs.h"
#include "knowledge/deep_research.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::deep_research {
// Named, not anonymous: the unity build puts the area's files in one translation unit.
namespace left_running {

auto logger() { return base::logger_for(std::string(kLogTarget)); }

// The providers whose tasks outlive the app, and the key each is followed with.
struct Road {
  std::string_view provider;
  std::string_view name;
  std::string_view article;
  runtime::TextSlot state::AppState::*key;
};
constexpr Road kRoads[] = {
    {"openai", "OpenAI", "an", &state::AppState::openai_api_key},
    {"gemini", "Gemini", "a", &state::AppState::gemini_api_key},
};

const Road* road_of(std::string_view provider) {
  for (const Road& road : kRoads)
    if (road.provider == provider) return &road;
  return nullptr;
}

// An empty key is none: sent, the provider would refuse it and the task would be lost.
std::optional<std::string> key_for(const state::AppState& state, const Road& road) {
  const runtime::TextSlot& slot = state.*road.key;
  auto key = slot ? slot->get() : std::nullopt;
  if (key && key->empty()) return std::nullopt;
  return key;
}

bool still_running(const std::string& status) { return status == "queued" || status == "in_progress"; }

std::string waiting_text(const Road& road) {
  return "Waiting for " + std::string(road.article) + " " + std::string(road.name) +
         " API key: the app closed while this task ran, and " + std::string(road.name) +
         " goes on with it. Set the key in Settings and the task is followed again.";
}

// Polls the task again with `key`, unless a run follows it already or it has ended since it was
// read (a run writes its end before it leaves the registry).
void follow(const std::shared_ptr<Store>& store, const Registry& registry, shell::AppHandle& app, const Road& road,
            const DeepResearchTask& task, std::string key) {
  auto stop = register_task_once(registry, task.id);
  if (!stop) return;
  std::optional<DeepResearchTask> now;
  {
    auto locked = store->lock();
    if (auto read = knowledge::deep_research_get_task(*locked, task.id)) now = std::move(*read);
  }
  if (!now || !still_running(now->status)) {
    unregister_task(registry, task.id);
    return;
  }
  logger()->info("Deep research {} was left {} when the app last closed: following it again", task.id, now->status);
  emit_deep_research_update(app, task.id, now->status, now->search_count,
                            "Following the task again at " + std::string(road.name) + "...");
  RunContext run{app.shared_from_this(), task.id, store, registry, *stop};
  if (road.provider == "openai") {
    runtime::spawn([run = std::move(run), key = std::move(key), model = now->model]() mutable {
      poll_openai_deep_research(std::move(run), std::move(key), openai_api_base(), std::move(model));
    },
                   "openai deep research");
  } else {
    runtime::spawn([run = std::move(run), key = std::move(key), agent = now->model]() {
      poll_gemini_deep_research(run, key, agent);
    },
                   "gemini deep research");
  }
}

// The tasks no run follows, of one provider or (at start) of every one.
void follow_left(state::AppState& state, shell::AppHandle& app, std::optional<std::string_view> only) {
  auto store = app.state<Store>();
  if (!store) return;
  std::vector<DeepResearchTask> left;
  {
    auto locked = store->lock();
    auto running = knowledge::deep_research_running_tasks(*locked);
    if (!running) {
      logger()->warn("Deep research tasks left running could not be read: {}", running.error());
      return;
    }
    left = std::move(*running);
  }
  const Registry registry = state.deep_research_jobs;
  for (const DeepResearchTask& task : left) {
    if (only && task.provider != *only) continue;
    const Road* road = road_of(task.provider);
    if (road == nullptr) {
      // The maker's service streams its agent's run to this app alone: nothing is left to follow.
      // Only the start meets such a task with no run.
      fail_and_announce(*store, app, task.id,
                        "The app closed while this task ran on the managed service, whose run cannot be followed "
                        "again. Start the task again.");
      continue;
    }
    if (auto key = key_for(state, *road)) {
      follow(store, registry, app, *road, task, std::move(*key));
      continue;
    }
    logger()->info("Deep research {} was left {} when the app last closed: waiting for {} {} API key", task.id,
                   task.status, road->article, road->name);
    DeepResearchUpdate update;
    update.id = task.id;
    update.status = task.status;
    update.search_count = task.search_count;
    update.error = waiting_text(*road);
    emit_update(app, update);
  }
}

}  // namespace left_running

using left_running::follow_left;
using left_running::Road;
using left_running::key_for;
using left_running::road_of;
using left_running::still_running;
using left_running::waiting_text;

std::optional<std::string> waiting_for_key(const DeepResearchTask& task, const state::AppState& state) {
  const Road* road = road_of(task.provider);
  if (road == nullptr || !still_running(task.status)) return std::nullopt;
  if (task_running(state.deep_research_jobs, task.id) || key_for(state, *road)) return std::nullopt;
  return waiting_text(*road);
}

void follow_tasks_left_running(state::AppState& state, shell::AppHandle& app) { follow_left(state, app, std::nullopt); }

void follow_tasks_waiting_for_key(state::AppState& state, shell::AppHandle& app, std::string_view provider) {
  if (road_of(provider) != nullptr) follow_left(state, app, provider);
}

}  // namespace kestrune::commands::deep_research
