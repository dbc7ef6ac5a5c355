#include "task_queue/records.h"

#include <chrono>

#include "base/dates.h"
#include "base/uuid.h"

namespace task_queue {

std::string_view display_name(TaskStatus status) {
  switch (status) {
    case TaskStatus::pending: return "Pending";
    case TaskStatus::running: return "Running";
    case TaskStatus::completed: return "Completed";
    case TaskStatus::failed: return "Failed";
    case TaskStatus::cancelled: return "Cancelled";
  }
  return "Pending";
}

std::string utc_timestamp() {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto seconds = now.time_since_epoch().count();
  return kestrune::base::format_utc_iso8601(seconds < 0 ? 0 : seconds);
}

QueueTask QueueTask::create(std::string prompt, std::optional<std::string> working_dir, std::uint32_t priority,
                            std::uint32_t retries_left, std::map<std::string, std::string> metadata) {
  QueueTask task;
  task.id = kestrune::base::uuid_v4_text();
  task.prompt = std::move(prompt);
  task.working_dir = std::move(working_dir);
  task.priority = priority;
  task.created_at = utc_timestamp();
  task.retries_left = retries_left;
  task.metadata = std::move(metadata);
  return task;
}

}  // namespace task_queue
