#pragma once
// Runs one queued task. The standard executor hands the prompt to the outside coding-agent
// program ("claude" unless the queue names another) and keeps what it printed.

#include <chrono>
#include <expected>
#include <stop_token>
#include <string>
#include <vector>

#include "task_queue/records.h"

namespace task_queue {

class TaskExecutor {
 public:
  virtual ~TaskExecutor() = default;
  // A stop request ends the run's program (its whole process group).
  virtual std::expected<TaskResult, std::string> execute(const QueueTask& task, std::stop_token stop) const = 0;
};

struct CodingAgentSettings {
  std::string claude_path = "claude";
  std::vector<std::string> extra_args;
  bool skip_permissions = true;
  std::chrono::seconds timeout{kDefaultTaskTimeoutSecs};
};

// The program's arguments for `prompt`, in order.
std::vector<std::string> coding_agent_arguments(const CodingAgentSettings& settings, const std::string& prompt);

// "exit status: 2", "signal: 9 (SIGKILL)", with " (core dumped)" when a core file was written.
std::string exit_status_text(int exit_code, bool exited, int signal, bool core_dumped);

class CodingAgentExecutor : public TaskExecutor {
 public:
  explicit CodingAgentExecutor(CodingAgentSettings settings) : settings_(std::move(settings)) {}
  std::expected<TaskResult, std::string> execute(const QueueTask& task, std::stop_token stop) const override;
  const CodingAgentSettings& settings() const { return settings_; }

 private:
  CodingAgentSettings settings_;
};

}  // namespace task_queue
