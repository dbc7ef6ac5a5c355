#include "commands/mission_control/orchestrator.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <vector>

#include "base/logger.h"
#include "commands/activity_log/activity_entry.h"
#include "commands/activity_log/activity_writer.h"
#include "commands/mission_control/mc_events.h"
#include "commands/mission_control/mission_models.h"
#include "commands/mission_control/mission_store.h"
#include "commands/mission_control/mission_util.h"
#include "commands/mission_control/worker.h"
#include "providers/wire_text.h"
#include "runtime/task_pool.h"
#include "shell/app_handle.h"

namespace kestrune::commands::mission_control {
namespace {

auto logger() { return base::logger_for("kestrune_lib::commands::mission_control::orchestrator"); }

constexpr auto kPeerWait = std::chrono::milliseconds(20);

runtime::BasicRunRegistry<RunningMission>& registry() {
  static runtime::BasicRunRegistry<RunningMission> instance;
  return instance;
}

MissionTask* find_task(Mission& mission, std::string_view id) {
  for (auto& task : mission.tasks) {
    if (task.id == id) return &task;
  }
  return nullptr;
}

class Run {
 public:
  Run(std::shared_ptr<shell::AppHandle> app, providers::ProviderKeys keys, Mission mission,
      std::shared_ptr<RunningMission> running)
      : app_(std::move(app)),
        keys_(std::move(keys)),
        mission_(std::move(mission)),
        running_(std::move(running)),
        stop_(running_->stop.get_token()) {}

  void go() {
    mission_.status = MissionStatus::executing;
    // Seen at once; made durable by the first step's flush (or the last save), as nothing told
    // depends on it before.
    (void)write(true);
    for (const auto& task : mission_.tasks) {
      if (task.status == TaskStatus::completed) completed_.insert(task.id);
      if (task.status == TaskStatus::failed || task.status == TaskStatus::skipped) failed_.insert(task.id);
    }
    const std::uint64_t max_parallel = std::max<std::uint64_t>(mission_.max_parallel, 1);
    // One client for the run: each wave's workers find the connections of the wave before open.
    client_ = providers::shared_run_client(static_cast<std::size_t>(max_parallel));
    while (!stop_.stop_requested()) {
      const auto requested = running_->requested();
      // A paused run ends here and a resume starts a fresh one.
      if (requested == MissionStatus::paused) return commit();
      if (requested == MissionStatus::cancelled) return end();

      skip_dependents_of_failures();
      auto ready = ready_task_ids(mission_.tasks, completed_);
      std::uint64_t running = 0;
      for (const auto& task : mission_.tasks) running += task.status == TaskStatus::running ? 1 : 0;
      if (running == 0 && ready.empty()) {
        // Unknown or circular dependencies: nothing can ever start them, so the mission ends.
        skip_unreachable();
        return end();
      }
      const std::uint64_t free = running >= max_parallel ? 0 : max_parallel - running;
      if (ready.size() > free) ready.resize(free);
      auto batch = start(ready);
      handle(batch);
      // Tasks marked running that no worker of this run holds: nothing would ever end them.
      if (batch.empty() && running > 0) {
        skip_unreachable();
        return end();
      }
    }
    // Stopped for a delete: nothing is saved, what was handled is still told.
    announce();
  }

 private:
  // One scheduling step is one save: the outcomes of the wave before that were not saved yet, the
  // tasks skipped and the tasks started are written together, and what they tell is announced
  // after that save only.
  void commit() {
    if (changed_) save();
    announce();
  }

  void announce() {
    auto announcements = std::move(unsaid_);
    unsaid_.clear();
    for (auto& announcement : announcements) announcement();
  }

  void save(bool force = false) { finish(write(force)); }

  // The whole record, unless the mission was deleted meanwhile or the run is being stopped. A
  // pause or cancel asked while a batch ran stays in force. Durable once its flush has run.
  base::JournalFlush write(bool force = false) {
    changed_ = false;
    if (stop_.stop_requested()) return {};
    std::lock_guard lock(mission_write_lock());
    std::error_code error;
    if (!std::filesystem::exists(mission_dir(mission_.id), error)) return {};
    if (!force && mission_.status == MissionStatus::executing) {
      if (auto requested = running_->requested()) mission_.status = *requested;
    }
    auto written = save_mission_unflushed(mission_);
    if (!written) {
      logger()->error("[mc/orchestrator] {}", written.error());
      return {};
    }
    return std::move(*written);
  }

  // The end's save: written into mission.json itself, which closes the run's journal.
  void save_last() {
    changed_ = false;
    if (stop_.stop_requested()) return;
    std::lock_guard lock(mission_write_lock());
    std::error_code error;
    if (!std::filesystem::exists(mission_dir(mission_.id), error)) return;
    if (auto saved = close_mission_journal_with(mission_); !saved) logger()->error("[mc/orchestrator] {}", saved.error());
  }

  static void finish(const base::JournalFlush& flush) {
    if (!flush) return;
    if (auto flushed = flush(); !flushed) logger()->error("[mc/orchestrator] Write mission.json: {}", flushed.error());
  }

  void activity(const std::string& category, const std::string& summary, std::optional<double> cost = {},
                std::string level = "info") {
    if (!app_) return;
    auto entry = activity_log::activity_entry_info("mission", mission_.id, mission_.title, category, summary);
    entry.level = std::move(level);
    entry.cost = cost;
    activity_log::log_activity(*app_, entry);
  }

  void skip_dependents_of_failures() {
    bool any = false;
    while (true) {
      auto skipped = tasks_to_skip(mission_.tasks, failed_);
      if (skipped.empty()) break;
      for (const auto& id : skipped) {
        for (auto& task : mission_.tasks) {
          if (task.id == id && task.status == TaskStatus::pending) task.status = TaskStatus::skipped;
        }
      }
      any = true;
    }
    if (any) changed_ = true;
  }

  void skip_unreachable() {
    bool any = false;
    for (auto& task : mission_.tasks) {
      if (task.status != TaskStatus::pending) continue;
      task.status = TaskStatus::skipped;
      any = true;
    }
    if (any) changed_ = true;
  }

  using Batch = std::vector<std::pair<std::string, std::future<WorkerOutcome>>>;

  // The wave's tasks marked running in the step's one save. Its flush runs while the workers
  // already send their first requests; what they tell or do waits until that flush is done and
  // each start is announced, in list order.
  Batch start(const std::vector<std::string>& ids) {
    Batch batch;
    if (ids.empty()) return batch;
    for (const auto& id : ids) {
      MissionTask* task = find_task(mission_, id);
      task->status = TaskStatus::running;
      task->started_at = now_timestamp();
    }
    changed_ = true;
    const auto flush = write();
    std::promise<void> told;
    struct Tell {
      std::promise<void>& told;
      ~Tell() { told.set_value(); }
    } tell{told};
    const std::shared_future<void> started = told.get_future().share();
    for (const auto& id : ids) {
      batch.emplace_back(id, runtime::spawn_with_result([app = app_, copy = mission_, id, keys = keys_, stop = stop_,
                                                         client = client_, started] {
                           return run_worker_task(app, copy, id, keys, stop, client, started);
                         }));
    }
    finish(flush);
    announce();
    for (const auto& id : ids) {
      emit_mc_event(app_, task_started_event(mission_.id, id));
      activity("task_start", "Started: " + find_task(mission_, id)->title);
    }
    return batch;
  }

  // Outcomes in the order the workers started. Those in when one is handled, or within
  // kPeerWait of it, are written with it in one save; each is announced after that save, in
  // order. The last of the wave wait for the next step's save, which comes before any other
  // worker starts.
  void handle(Batch& batch) {
    std::size_t next = 0;
    while (next < batch.size()) {
      batch[next].second.wait();
      // The wave's other workers mostly end within moments of each other: waiting that long for
      // them lets their outcomes share one save, and holds none behind a slow one for longer.
      const auto until = std::chrono::steady_clock::now() + kPeerWait;
      std::size_t end = next + 1;
      while (end < batch.size() && batch[end].second.wait_until(until) == std::future_status::ready) {
        ++end;
      }
      for (std::size_t i = next; i < end; ++i) unsaid_.push_back(apply(batch[i].first, batch[i].second));
      changed_ = true;
      if (end < batch.size()) commit();
      next = end;
    }
  }

  std::function<void()> apply(const std::string& id, std::future<WorkerOutcome>& worker) {
    std::optional<WorkerOutcome> outcome;
    std::string crash;
    try {
      outcome = worker.get();
    } catch (const std::exception& error) {
      crash = error.what();
    } catch (...) {
      crash = "unknown error";
    }
    if (!outcome) return crashed(id, crash);
    if (outcome->result) return succeeded(id, *outcome->result);
    return failed(id, outcome->result.error());
  }

  std::function<void()> succeeded(const std::string& id, const WorkerResult& result) {
    completed_.insert(id);
    MissionTask* task = find_task(mission_, id);
    const std::string model = task ? task->model : mission_.default_worker_model;
    if (task) {
      task->status = TaskStatus::completed;
      task->completed_at = now_timestamp();
      task->output = result.output;
      task->cost = result.cost;
    }
    run_cost_ += result.cost;
    double cost = 0;
    std::uint64_t done = 0;
    for (const auto& each : mission_.tasks) {
      cost += each.cost;
      done += each.status == TaskStatus::completed ? 1 : 0;
    }
    const std::uint64_t total = mission_.tasks.size();
    return [this, id, result, model, cost, done, total] {
      record_model_usage(mission_.id, model, "mc-task", result.input_tokens, result.output_tokens);
      emit_mc_event(app_, task_completed_event(mission_.id, id, result.output, result.cost));
      emit_mc_event(app_, progress_event(mission_.id, cost, done, total));
      activity("task_complete", "Completed: " + id, result.cost);
    };
  }

  std::function<void()> failed(const std::string& id, const std::string& error) {
    failed_.insert(id);
    if (MissionTask* task = find_task(mission_, id)) {
      task->status = TaskStatus::failed;
      task->error = error;
    }
    return [this, id, error] {
      emit_mc_event(app_, task_failed_event(mission_.id, id, error));
      activity("task_fail", "Failed: " + id + ": " + std::string(byte_prefix(error, 100)), std::nullopt, "error");
    };
  }

  // A worker that ended without an outcome fails its own task only: the batch knows whose it was.
  std::function<void()> crashed(const std::string& id, const std::string& reason) {
    const std::string message = "Worker crashed: " + reason;
    logger()->error("[mc/orchestrator] {}", message);
    failed_.insert(id);
    if (MissionTask* task = find_task(mission_, id)) {
      task->status = TaskStatus::failed;
      task->error = message;
    }
    return [this, id, message] { emit_mc_event(app_, task_failed_event(mission_.id, id, message)); };
  }

  void end() {
    for (const auto& task : mission_.tasks) {
      if (task.status == TaskStatus::pending || task.status == TaskStatus::running) return commit();
    }
    if (stop_.stop_requested()) return announce();
    bool any_failed = false;
    for (const auto& task : mission_.tasks) any_failed = any_failed || task.status == TaskStatus::failed;
    mission_.status = any_failed ? MissionStatus::failed : MissionStatus::completed;
    mission_.completed_at = now_timestamp();
    // Only what this run spent: costs of tasks completed by earlier runs are counted already.
    mission_.total_cost += run_cost_;
    save_last();
    announce();
    emit_mc_event(app_, mission_completed_event(mission_.id, mission_.total_cost));
    activity("mission_complete",
             "Mission " + std::string(any_failed ? "failed" : "completed") + ": " +
                 std::to_string(mission_.tasks.size()) + " tasks, $" + four_decimals(mission_.total_cost),
             mission_.total_cost, any_failed ? "warn" : "info");
  }

  std::shared_ptr<shell::AppHandle> app_;
  providers::ProviderKeys keys_;
  Mission mission_;
  std::shared_ptr<RunningMission> running_;
  std::stop_token stop_;
  std::shared_ptr<const net::HttpClient> client_;
  std::set<std::string> completed_;
  std::set<std::string> failed_;
  double run_cost_ = 0;
  bool changed_ = false;  // the copy holds what mission.json does not yet
  std::vector<std::function<void()>> unsaid_;  // told once the change they tell is saved
};

}  // namespace

void RunningMission::request(MissionStatus status) {
  std::lock_guard lock(mutex);
  requested_ = status;
}

std::optional<MissionStatus> RunningMission::requested() {
  std::lock_guard lock(mutex);
  return requested_;
}

std::shared_ptr<RunningMission> register_run(const std::string& mission_id) { return registry().add(mission_id); }

std::shared_ptr<RunningMission> running_mission(std::string_view mission_id) { return registry().find(mission_id); }

void finish_run(const std::string& mission_id) { registry().finish(mission_id); }

std::mutex& mission_write_lock() {
  static std::mutex lock;
  return lock;
}

void run_mission(std::shared_ptr<shell::AppHandle> app, providers::ProviderKeys keys, std::string mission_id,
                 std::shared_ptr<RunningMission> running) {
  struct Finish {
    std::string id;
    ~Finish() { finish_run(id); }
  } finish{mission_id};
  auto loaded = load_mission(mission_id);
  if (!loaded || !*loaded) {
    logger()->error("[mc/orchestrator] Mission {} not found", mission_id);
    return;
  }
  // The run's saves are records of one journal, each flushed once, written into mission.json
  // when the run ends.
  {
    std::lock_guard lock(mission_write_lock());
    if (auto opened = open_mission_journal(mission_id); !opened) {
      logger()->error("[mc/orchestrator] {}", opened.error());
    }
  }
  Run run(std::move(app), std::move(keys), std::move(**loaded), std::move(running));
  run.go();
  std::lock_guard lock(mission_write_lock());
  std::error_code error;
  if (!std::filesystem::exists(mission_dir(mission_id), error)) {
    (void)close_mission_journal(mission_id);
  } else if (auto closed = close_mission_journal(mission_id); !closed) {
    logger()->error("[mc/orchestrator] {}", closed.error());
  }
}

}  // namespace kestrune::commands::mission_control
