#pragma once
// A mission's workers: the five workspace tools, the prompt of one task's run, the run itself;
// and, beside them, the reviewer's three tools.

#include <chrono>
#include <cstdint>
#include <expected>
#include <future>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/mission_control/mission_records.h"
#include "providers/agent_loop.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::mission_control {

struct WorkerToolContext {
  std::string mission_id;
  std::string workspace;
  std::string task_id;
  std::stop_token stop;  // kills a running command with the run
};

// read_file, write_file, list_directory, execute_command, write_note.
std::vector<providers::ToolDef> worker_tool_definitions();
// "reading {path}", "running: {first 60 bytes}", …
std::string worker_tool_activity(std::string_view tool, const nlohmann::json& args);

// The five tools in the mission's workspace; every outcome but a refused path or a failed write
// is a success text.
std::expected<std::string, std::string> execute_worker_tool(const WorkerToolContext& context, std::string_view name,
                                                            const nlohmann::json& args);
// read_file, list_directory and submit_review (its arguments back as compact JSON).
std::expected<std::string, std::string> execute_review_tool(std::string_view mission_id, std::string_view name,
                                                            const nlohmann::json& args);

// How long a worker's command may run; five minutes unless a test shortens it.
void set_command_timeout(std::chrono::milliseconds timeout);

// The lines of an earlier attempt's log (its last 60 entries), or nothing.
std::string previous_attempt_section(const std::vector<TaskActivity>& entries);
std::vector<std::string> format_reference_documents(const std::vector<ContextFile>& files);
std::vector<std::string> format_worker_notes(const std::map<std::string, std::string>& notes);
std::string worker_system_prompt(const std::vector<ContextFile>& documents, const std::string& context,
                                 const std::map<std::string, std::string>& notes, const MissionTask& task,
                                 const std::string& previous_attempt);

struct WorkerResult {
  std::string output;
  double cost = 0;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
};

struct WorkerOutcome {
  std::string task_id;
  std::expected<WorkerResult, std::string> result;
};

// One task's agent run (25 turns, 64000 output tokens) with the worker tools and callbacks; its
// requests go through `client` when given (the mission run's, whose connections stay open). Its
// tools, log lines and events wait for `started` when given (the run announces the start first).
WorkerOutcome run_worker_task(std::shared_ptr<shell::AppHandle> app, const Mission& mission, const std::string& task_id,
                              const providers::ProviderKeys& keys, std::stop_token stop,
                              std::shared_ptr<const net::HttpClient> client = {},
                              std::shared_future<void> started = {});

}  // namespace kestrune::commands::mission_control
