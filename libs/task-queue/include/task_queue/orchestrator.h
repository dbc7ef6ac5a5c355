#pragma once
// One task queue: its settings, its task list, its executor and its pause and cancel flags. The
// run loop starts pending tasks in batches of at most max_parallel, by priority (smaller first),
// records every outcome before it picks the next batch, and reports each change as a QueueEvent.

#include <atomic>
#include <condition_variable>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "runtime/sequence.h"
#include "task_queue/executor.h"
#include "task_queue/records.h"

namespace task_queue {

class Orchestrator {
 public:
  using EventHandler = std::function<void(const QueueEvent&)>;

  Orchestrator(QueueConfig config, std::shared_ptr<const TaskExecutor> executor);
  ~Orchestrator();

  // Installed once, before the orchestrator is shared; called on the emitting thread, often under
  // the task-list lock, so it must only hand the event on.
  void set_event_handler(EventHandler handler) { event_handler_ = std::move(handler); }
  const QueueConfig& config() const { return config_; }

  // Appends a line to activity.jsonl (in emission order) and calls the handler.
  void emit(const QueueEvent& event);
  // Replaces the list with the stored one when the store holds tasks.
  void load_from_disk();
  void persist();

  std::string add_task(QueueTask task);
  std::vector<QueueTask> list_tasks() const;
  void pause();
  void resume();
  // Ends the run loop at its next cycle and kills the programs of the running tasks.
  void cancel();
  // Lets a cancelled queue run again.
  void clear_cancel();
  bool cancelled() const { return cancelled_.load(); }
  // "task not found: {id}" or "cannot cancel task in {Status} status". Kills the task's program
  // when it runs and saves the list at once.
  std::expected<void, std::string> cancel_task(const std::string& id);

  // The run loop; returns when the queue is drained or cancelled.
  void run();

 private:
  void persist_tasks(const std::vector<QueueTask>& tasks);
  // Sleeps up to `duration`, woken early by cancel (and by resume while paused).
  void pause_for(std::chrono::milliseconds duration);
  void record(const std::string& id, std::expected<TaskResult, std::string> outcome, bool interrupted, bool died);

  QueueConfig config_;
  std::shared_ptr<const TaskExecutor> executor_;
  EventHandler event_handler_;
  mutable std::mutex tasks_mutex_;
  std::vector<QueueTask> tasks_;
  std::map<std::string, std::stop_source> running_stops_;  // under tasks_mutex_
  std::atomic<bool> paused_{false};
  std::atomic<bool> cancelled_{false};
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  kestrune::runtime::Sequence activity_;
};

}  // namespace task_queue
