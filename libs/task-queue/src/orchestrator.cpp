#include "task_queue/orchestrator.h"

#include <algorithm>
#include <exception>
#include <future>
#include <thread>

#include "base/logger.h"
#include "runtime/task_pool.h"
#include "task_queue/store.h"

namespace task_queue {
namespace {

auto logger() { return kestrune::base::logger_for("task_queue::orchestrator"); }

bool is_open(const QueueTask& task) {
  return task.status == TaskStatus::pending || task.status == TaskStatus::running;
}

struct JobOutcome {
  std::string id;
  std::expected<TaskResult, std::string> outcome;
  bool interrupted = false;  // its program was stopped by a cancel
};

}  // namespace

Orchestrator::Orchestrator(QueueConfig config, std::shared_ptr<const TaskExecutor> executor)
    : config_(std::move(config)), executor_(std::move(executor)) {}

Orchestrator::~Orchestrator() = default;

void Orchestrator::emit(const QueueEvent& event) {
  if (config_.persistence_dir) {
    activity_.post([folder = *config_.persistence_dir, event] { (void)store::append_activity(folder, event); },
                   "task queue activity line");
  }
  if (event_handler_) event_handler_(event);
}

void Orchestrator::load_from_disk() {
  if (!config_.persistence_dir) return;
  auto loaded = store::load(*config_.persistence_dir);
  if (loaded.empty()) return;
  std::lock_guard lock(tasks_mutex_);
  tasks_ = std::move(loaded);
  logger()->info("Loaded {} tasks from disk", tasks_.size());
}

void Orchestrator::persist_tasks(const std::vector<QueueTask>& tasks) {
  if (config_.persistence_dir) (void)store::save(*config_.persistence_dir, tasks);
}

void Orchestrator::persist() {
  std::lock_guard lock(tasks_mutex_);
  persist_tasks(tasks_);
}

std::string Orchestrator::add_task(QueueTask task) {
  const std::string id = task.id;
  {
    std::lock_guard lock(tasks_mutex_);
    tasks_.push_back(std::move(task));
  }
  emit(TaskQueued{id});
  persist();
  return id;
}

std::vector<QueueTask> Orchestrator::list_tasks() const {
  std::lock_guard lock(tasks_mutex_);
  return tasks_;
}

void Orchestrator::pause() {
  {
    std::lock_guard wake_lock(wake_mutex_);
    paused_.store(true);
  }
  emit(QueuePaused{});
}

// The resume is told before the run loop may start anything, so no listener sees a task start while
// the queue still reads paused.
void Orchestrator::resume() {
  emit(QueueResumed{});
  {
    std::lock_guard wake_lock(wake_mutex_);
    paused_.store(false);
  }
  wake_.notify_all();
}

void Orchestrator::cancel() {
  {
    std::lock_guard wake_lock(wake_mutex_);
    cancelled_.store(true);
  }
  wake_.notify_all();
  std::lock_guard lock(tasks_mutex_);
  for (auto& [id, stop] : running_stops_) stop.request_stop();
}

void Orchestrator::clear_cancel() { cancelled_.store(false); }

std::expected<void, std::string> Orchestrator::cancel_task(const std::string& id) {
  std::lock_guard lock(tasks_mutex_);
  auto found = std::ranges::find(tasks_, id, &QueueTask::id);
  if (found == tasks_.end()) return std::unexpected("task not found: " + id);
  if (!is_open(*found)) {
    return std::unexpected("cannot cancel task in " + std::string(display_name(found->status)) + " status");
  }
  found->status = TaskStatus::cancelled;
  if (auto stop = running_stops_.find(id); stop != running_stops_.end()) stop->second.request_stop();
  emit(TaskCancelled{id});
  // Saved now, so a restart never finds it pending again.
  persist_tasks(tasks_);
  return {};
}

void Orchestrator::pause_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(wake_mutex_);
  wake_.wait_for(lock, duration, [&] { return cancelled_.load(); });
}

void Orchestrator::record(const std::string& id, std::expected<TaskResult, std::string> outcome, bool interrupted,
                          bool died) {
  std::uint64_t delay = 0;
  {
    std::lock_guard lock(tasks_mutex_);
    running_stops_.erase(id);
    auto task = std::ranges::find(tasks_, id, &QueueTask::id);
    if (task == tasks_.end() || task->status == TaskStatus::cancelled) return;
    if (interrupted && !outcome) {
      // The queue was cancelled under it: not a failure of the task, which runs again on the
      // next start.
      task->status = TaskStatus::pending;
      task->started_at.reset();
    } else if (outcome) {
      task->status = TaskStatus::completed;
      task->completed_at = utc_timestamp();
      task->result = *outcome;
      emit(TaskCompleted{id, std::move(*outcome)});
    } else if (task->retries_left > 0 && !died) {
      task->retries_left -= 1;
      task->status = TaskStatus::pending;
      task->started_at.reset();
      emit(TaskFailed{id, outcome.error(), task->retries_left});
      logger()->info("Task {} failed, retrying ({} left): {}", id, task->retries_left, outcome.error());
      delay = config_.retry_delay_secs;
    } else {
      task->status = TaskStatus::failed;
      task->completed_at = utc_timestamp();
      emit(TaskFailed{id, outcome.error(), 0});
    }
    persist_tasks(tasks_);
  }
  if (delay > 0) pause_for(std::chrono::seconds(delay));
}

void Orchestrator::run() {
  load_from_disk();
  while (true) {
    if (cancelled_.load()) {
      logger()->info("Queue cancelled");
      return;
    }
    if (paused_.load()) {
      std::unique_lock lock(wake_mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(500), [&] { return cancelled_.load() || !paused_.load(); });
      continue;
    }
    std::vector<std::pair<QueueTask, std::stop_token>> batch;
    {
      std::lock_guard lock(tasks_mutex_);
      const auto running = static_cast<std::uint64_t>(std::ranges::count(tasks_, TaskStatus::running, &QueueTask::status));
      if (running < config_.max_parallel) {
        std::vector<std::size_t> pending;
        for (std::size_t i = 0; i < tasks_.size(); ++i)
          if (tasks_[i].status == TaskStatus::pending) pending.push_back(i);
        std::ranges::stable_sort(pending, {}, [&](std::size_t i) { return tasks_[i].priority; });
        const auto room = config_.max_parallel - running;
        if (pending.size() > room) pending.resize(room);
        for (const auto i : pending) {
          auto& task = tasks_[i];
          task.status = TaskStatus::running;
          task.started_at = utc_timestamp();
          std::stop_source stop;
          running_stops_[task.id] = stop;
          batch.emplace_back(task, stop.get_token());
          emit(TaskStarted{task.id});
        }
        if (!batch.empty()) persist_tasks(tasks_);
      }
    }
    if (batch.empty()) {
      bool open = false;
      {
        std::lock_guard lock(tasks_mutex_);
        open = std::ranges::any_of(tasks_, is_open);
      }
      if (open) {
        pause_for(std::chrono::milliseconds(200));
        continue;
      }
      emit(QueueDrained{});
      persist();
      return;
    }
    std::vector<std::pair<std::string, std::future<JobOutcome>>> jobs;
    jobs.reserve(batch.size());
    for (auto& [task, stop] : batch) {
      const std::string id = task.id;
      jobs.emplace_back(id, kestrune::runtime::spawn_with_result(
                                [executor = executor_, task = std::move(task), stop = std::move(stop)] {
                                  auto outcome = executor->execute(task, stop);
                                  return JobOutcome{task.id, std::move(outcome), stop.stop_requested()};
                                }));
    }
    for (auto& [id, job] : jobs) {
      try {
        auto done = job.get();
        record(done.id, std::move(done.outcome), done.interrupted, false);
      } catch (const std::exception& error) {
        logger()->error("Task join error: {}", error.what());
        // Recorded as a failure so its slot frees and the queue can drain.
        record(id, std::unexpected(std::string("Task join error: ") + error.what()), false, true);
      }
    }
  }
}

}  // namespace task_queue
