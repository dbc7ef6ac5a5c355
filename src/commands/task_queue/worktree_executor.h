#pragma once
// Runs each task in a git worktree of its own: base/.task-queues/<id> on branch tq-<id>, removed
// with its branch after a successful run and kept for debugging after a failed one.

#include <filesystem>

#include "task_queue/executor.h"

namespace kestrune::commands::task_queue {

class WorktreeExecutor : public ::task_queue::TaskExecutor {
 public:
  // `base_dir` is made absolute, so git and the agent see the same worktree folder.
  WorktreeExecutor(::task_queue::CodingAgentSettings settings, const std::filesystem::path& base_dir);
  std::expected<::task_queue::TaskResult, std::string> execute(const ::task_queue::QueueTask& task,
                                                               std::stop_token stop) const override;
  const std::filesystem::path& base_dir() const { return base_dir_; }

 private:
  ::task_queue::CodingAgentExecutor agent_;
  std::filesystem::path base_dir_;
};

}  // namespace kestrune::commands::task_queue
