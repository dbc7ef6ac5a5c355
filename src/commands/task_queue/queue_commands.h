#pragma once
// The one task queue of the application and the commands that make, fill and drive it. Lock
// order: the state first, then the orchestrator's task list; the run loop takes only the list.

#include <cstdint>
#include <expected>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "shell/app_handle.h"
#include "shell/event.h"
#include "task_queue/orchestrator.h"

namespace kestrune::commands::task_queue {

namespace tq = ::task_queue;

inline constexpr std::string_view kTaskQueueEvent = "task-queue-event";
inline constexpr shell::PageEvent<tq::QueueEvent> kTaskQueue{kTaskQueueEvent};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kTaskQueue)};

class TaskQueueState {
 public:
  static constexpr std::string_view kStateKey = "taskQueueState";

  std::mutex mutex;
  std::shared_ptr<tq::Orchestrator> orchestrator;
  std::optional<std::future<void>> run_handle;  // the run loop; one that has ended counts as absent
  std::optional<std::future<void>> stopping;    // a cancelled loop not yet seen to end
  // The project folder the queue's tasks run in when a task names none; absent: the app's own.
  std::optional<std::string> project_dir;
};

struct CreateQueueArgs {
  std::optional<std::uint64_t> max_parallel;
  std::optional<std::uint32_t> max_retries;
  std::optional<std::uint64_t> retry_delay_secs;
  std::optional<std::string> persistence_dir;
  std::optional<std::string> claude_path;
  std::optional<bool> skip_permissions;
  std::optional<std::string> executor_type;
  std::optional<std::string> base_dir;
  std::optional<std::string> model;
  std::optional<std::uint64_t> task_timeout_secs;
  std::optional<std::string> project_dir;
};
inline auto describe(records::For<CreateQueueArgs> r) {
  using R = CreateQueueArgs;
  return r.record("TqCreateQueueArgs", r.defaulted("maxParallel", &R::max_parallel),
                  r.defaulted("maxRetries", &R::max_retries), r.defaulted("retryDelaySecs", &R::retry_delay_secs),
                  r.defaulted("persistenceDir", &R::persistence_dir), r.defaulted("claudePath", &R::claude_path),
                  r.defaulted("skipPermissions", &R::skip_permissions), r.defaulted("executorType", &R::executor_type),
                  r.defaulted("baseDir", &R::base_dir), r.defaulted("model", &R::model),
                  r.defaulted("taskTimeoutSecs", &R::task_timeout_secs),
                  r.defaulted("projectDir", &R::project_dir));
}

struct AddTaskArgs {
  std::string prompt;
  std::optional<std::string> working_dir;
  std::optional<std::uint32_t> priority;
  std::optional<std::map<std::string, std::string>> metadata;
};
inline auto describe(records::For<AddTaskArgs> r) {
  using R = AddTaskArgs;
  return r.record("TqAddTaskArgs", r.required("prompt", &R::prompt), r.defaulted("workingDir", &R::working_dir),
                  r.defaulted("priority", &R::priority), r.defaulted("metadata", &R::metadata));
}

struct CancelTaskArgs {
  std::string task_id;
};
inline auto describe(records::For<CancelTaskArgs> r) {
  return r.record("TqCancelTaskArgs", r.required("taskId", &CancelTaskArgs::task_id));
}

// Sends the event to the page as "task-queue-event"; a failed emit is ignored.
void emit_event(const std::shared_ptr<shell::AppHandle>& app, const tq::QueueEvent& event);

std::expected<void, std::string> tq_create_queue(TaskQueueState& state, const CreateQueueArgs& args,
                                                 shell::AppHandle& app);
std::expected<std::string, std::string> tq_add_task(TaskQueueState& state, AddTaskArgs args);
std::expected<std::vector<tq::QueueTask>, std::string> tq_list_tasks(TaskQueueState& state);
std::expected<void, std::string> tq_start_queue(TaskQueueState& state);
std::expected<void, std::string> tq_pause_queue(TaskQueueState& state);
std::expected<void, std::string> tq_resume_queue(TaskQueueState& state);
void tq_cancel_queue(TaskQueueState& state);
std::expected<void, std::string> tq_cancel_task(TaskQueueState& state, const std::string& task_id);

}  // namespace kestrune::commands::task_queue
