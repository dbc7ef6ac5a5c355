#pragma once
// A mission worker: the agent that carries out one task of a local service mission in its
// sandbox. Seven tools (write_note here, the other six through the agent tool runner with its
// guards), a log line before and after each call (appended together once the call ends), the written and edited paths as the task's
// artifacts, a checkpoint commit after commands and file changes, coordination notes that reach
// the workers of dependent tasks through their prompts.

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/missions/remote_mission.h"
#include "knowledge/session_log.h"

namespace kestrune::shell {
class AppHandle;
}
namespace kestrune::net {
class HttpClient;
}
namespace kestrune::commands::agent::session {
class SandboxBackend;
}

namespace kestrune::commands::missions {

// Keeps the git work of all missions one process at a time: every checkpoint commit and the
// creation of a mission's branch hold it.
std::mutex& mission_git_lock();

// The cells every call of one worker shares with its run, behind their locks.
struct WorkerCells {
  std::mutex turn_lock;
  std::uint64_t turn = 0;  // tool calls started so far
  // Log lines not yet in the worker log (under turn_lock): they go in one append when the step
  // (one tool call) ends, and what is left when the run ends.
  std::string held_log;
  // The worker log, opened at its first append and kept for the run (under turn_lock).
  int log_fd = -1;
  std::mutex artifacts_lock;
  std::vector<std::string> artifacts;  // first-recorded order, no duplicates

  WorkerCells() = default;
  WorkerCells(const WorkerCells&) = delete;
  WorkerCells& operator=(const WorkerCells&) = delete;
  ~WorkerCells();
};

struct WorkerToolContext {
  std::shared_ptr<shell::AppHandle> app;
  std::string sandbox_path;  // as the worker received it
  std::string task_id;
  std::string session_id;
  std::string api_key;
  std::string xai_base_url;
  std::shared_ptr<agent::session::SandboxBackend> sandbox;  // the running execution sandbox, if any
  std::shared_ptr<WorkerCells> cells = std::make_shared<WorkerCells>();
};

// read_file, list_directory, search_code, write_file, edit_file, execute_command, write_note, in
// the provider's form.
std::vector<nlohmann::json> mission_worker_tool_definitions(const std::string& provider);

// The text for the model; every failure is a text too.
std::string execute_mission_worker_tool(const WorkerToolContext& context, const std::string& name,
                                        const nlohmann::json& arguments);

// One line appended to "{sandbox}/.logs/worker-{task}.jsonl"; failures are ignored.
void append_worker_log(std::string_view sandbox_path, std::string_view task_id, const knowledge::WorkerLogEntry& entry);
// The context's held lines appended to its worker log in one write; failures are ignored.
void flush_worker_log(const WorkerToolContext& context);

// "{sandbox}/.plan/notes/worker-{task}.md".
std::string worker_note_path(std::string_view sandbox_path, std::string_view task_id);

struct WorkerOutcome {
  std::string summary;
  std::vector<std::string> artifacts;
  std::optional<std::string> error;
  double cost = 0.0;
};

// What one run is given. The task copy carries its workerSessionId.
struct MissionWorkerInput {
  RemoteMissionTask task;
  std::size_t task_index = 0;
  std::string dependency_context;
  std::string sandbox_path;
  std::string provider;
  std::string api_key;
  std::string xai_base_url;
  std::string anthropic_base_url;
  std::string mission_id;
  std::string default_model;
  std::optional<double> max_task_cost;
  std::shared_ptr<agent::session::SandboxBackend> sandbox;
  std::shared_ptr<shell::AppHandle> app;
  // The mission run's client: its workers reuse its kept connections.
  std::shared_ptr<const net::HttpClient> client;
  // When given, the worker's tools and events wait for it: true once the save that marks the
  // task running is durable and its start told; false when that save failed (nothing more told).
  std::shared_future<bool> started;
};

struct WorkerRun {
  std::string task_id;
  std::size_t task_index = 0;
  WorkerOutcome outcome;
};

// The worker's system prompt from what earlier work left in the sandbox.
std::string mission_worker_system_prompt(const RemoteMissionTask& task, const std::string& dependency_context,
                                         const std::string& sandbox_path);

// One task's agent run (25 turns, 64,000 output tokens); never fails: a failure is the outcome's error.
WorkerRun run_mission_worker(MissionWorkerInput input);

}  // namespace kestrune::commands::missions
