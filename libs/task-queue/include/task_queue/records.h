#pragma once
// The task queue's records: a queued prompt, its status and result, a queue's settings and the
// events it reports. The same declarations give queue.json, the command answers and the events.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "records/records.h"

namespace task_queue {

namespace records = kestrune::records;

enum class TaskStatus { pending, running, completed, failed, cancelled };
inline auto describe(records::For<TaskStatus> e) {
  // Named apart from the mission tasks' TaskStatus, a different set of states.
  return e.named("QueueTaskStatus", {{TaskStatus::pending, "pending"},
                                     {TaskStatus::running, "running"},
                                     {TaskStatus::completed, "completed"},
                                     {TaskStatus::failed, "failed"},
                                     {TaskStatus::cancelled, "cancelled"}});
}

// "Pending", "Running", ...: the name messages use.
std::string_view display_name(TaskStatus status);

struct TaskResult {
  std::string output;
  std::optional<std::int32_t> exit_code;
  std::optional<double> cost;
  std::uint64_t duration_secs = 0;
};
inline auto describe(records::For<TaskResult> r) {
  using R = TaskResult;
  return r.record("TaskResult", r.required("output", &R::output), r.optional("exit_code", &R::exit_code),
                  r.optional("cost", &R::cost), r.required("duration_secs", &R::duration_secs));
}

struct QueueTask {
  std::string id;
  std::string prompt;
  std::optional<std::string> working_dir;
  TaskStatus status = TaskStatus::pending;
  std::uint32_t priority = 0;
  std::string created_at;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
  std::optional<TaskResult> result;
  std::uint32_t retries_left = 0;
  std::map<std::string, std::string> metadata;

  // A pending task with a fresh id, made now.
  static QueueTask create(std::string prompt, std::optional<std::string> working_dir, std::uint32_t priority,
                          std::uint32_t retries_left, std::map<std::string, std::string> metadata);
};
inline auto describe(records::For<QueueTask> r) {
  using R = QueueTask;
  return r.record("QueueTask", r.required("id", &R::id), r.required("prompt", &R::prompt),
                  r.optional("working_dir", &R::working_dir), r.required("status", &R::status),
                  r.required("priority", &R::priority), r.required("created_at", &R::created_at),
                  r.optional("started_at", &R::started_at), r.optional("completed_at", &R::completed_at),
                  r.optional("result", &R::result), r.required("retries_left", &R::retries_left),
                  r.required("metadata", &R::metadata));
}

// A coding agent may work for a long time, but none may hold a slot for ever.
inline constexpr std::uint64_t kDefaultTaskTimeoutSecs = 4 * 60 * 60;

struct QueueConfig {
  std::optional<std::filesystem::path> persistence_dir;
  std::optional<std::string> claude_path;
  std::uint64_t max_parallel = 1;
  std::uint64_t retry_delay_secs = 5;
  std::uint32_t max_retries = 0;
  bool skip_permissions = true;
  std::uint64_t task_timeout_secs = kDefaultTaskTimeoutSecs;
};
inline auto describe(records::For<QueueConfig> r) {
  using R = QueueConfig;
  return r.record("QueueConfig", r.defaulted("persistence_dir", &R::persistence_dir),
                  r.defaulted("claude_path", &R::claude_path), r.defaulted("max_parallel", &R::max_parallel),
                  r.defaulted("retry_delay_secs", &R::retry_delay_secs), r.defaulted("max_retries", &R::max_retries),
                  r.defaulted("skip_permissions", &R::skip_permissions),
                  r.defaulted("task_timeout_secs", &R::task_timeout_secs));
}

struct TaskQueued {
  std::string task_id;
};
struct TaskStarted {
  std::string task_id;
};
struct TaskCompleted {
  std::string task_id;
  TaskResult result;
};
struct TaskFailed {
  std::string task_id;
  std::string error;
  std::uint32_t retries_left = 0;
};
struct TaskCancelled {
  std::string task_id;
};
struct QueueDrained {};
struct QueuePaused {};
struct QueueResumed {};

struct QueueEvent : std::variant<TaskQueued, TaskStarted, TaskCompleted, TaskFailed, TaskCancelled, QueueDrained,
                                 QueuePaused, QueueResumed> {
  using variant::variant;
};
inline auto describe(records::For<QueueEvent> e) {
  return e.internally_tagged(
      "QueueEvent", "type",
      e.fields<TaskQueued>("TaskQueued", "task_queued", e.required("task_id", &TaskQueued::task_id)),
      e.fields<TaskStarted>("TaskStarted", "task_started", e.required("task_id", &TaskStarted::task_id)),
      e.fields<TaskCompleted>("TaskCompleted", "task_completed", e.required("task_id", &TaskCompleted::task_id),
                              e.required("result", &TaskCompleted::result)),
      e.fields<TaskFailed>("TaskFailed", "task_failed", e.required("task_id", &TaskFailed::task_id),
                           e.required("error", &TaskFailed::error),
                           e.required("retries_left", &TaskFailed::retries_left)),
      e.fields<TaskCancelled>("TaskCancelled", "task_cancelled", e.required("task_id", &TaskCancelled::task_id)),
      e.unit<QueueDrained>("queue_drained"), e.unit<QueuePaused>("queue_paused"),
      e.unit<QueueResumed>("queue_resumed"));
}

// The current time as YYYY-MM-DDTHH:MM:SSZ (UTC, whole seconds).
std::string utc_timestamp();

}  // namespace task_queue
