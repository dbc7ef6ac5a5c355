#include "commands/swarm_bench/bench_events.h"

#include <nlohmann/json.hpp>

#include "shell/app_handle.h"

namespace kestrune::commands::swarm_bench {
namespace {

std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string opening(std::string_view kind) { return "{\"type\":" + quoted(kind); }

// {"type":…,"benchmarkId":…,"taskId":…,"teamId":…; the caller adds the rest and "}".
std::string task_opening(std::string_view kind, std::string_view benchmark_id, std::string_view task_id,
                         std::string_view team_id) {
  return opening(kind) + ",\"benchmarkId\":" + quoted(benchmark_id) + ",\"taskId\":" + quoted(task_id) +
         ",\"teamId\":" + quoted(team_id);
}

}  // namespace

std::string benchmark_started_event(const BenchmarkRun& run) {
  return opening("benchmark_started") + ",\"benchmark\":" + records::to_text(run) + "}";
}

std::string task_queued_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id) {
  return task_opening("task_queued", benchmark_id, task_id, team_id) + "}";
}

std::string task_started_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                               std::uint64_t worker_id, std::uint64_t attempt_number, bool was_stolen) {
  return task_opening("task_started", benchmark_id, task_id, team_id) + ",\"workerId\":" + std::to_string(worker_id) +
         ",\"attemptNumber\":" + std::to_string(attempt_number) + ",\"wasStolen\":" + (was_stolen ? "true" : "false") +
         "}";
}

std::string task_activity_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                const BenchActivity& entry) {
  return task_opening("task_activity", benchmark_id, task_id, team_id) + ",\"entry\":" + records::to_text(entry) + "}";
}

std::string task_passed_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                              const TaskAttempt& attempt) {
  return task_opening("task_passed", benchmark_id, task_id, team_id) + ",\"attempt\":" + records::to_text(attempt) +
         "}";
}

std::string task_failed_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                              const TaskAttempt& attempt) {
  return task_opening("task_failed", benchmark_id, task_id, team_id) + ",\"attempt\":" + records::to_text(attempt) +
         "}";
}

std::string task_returned_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                std::string_view reason) {
  return task_opening("task_returned", benchmark_id, task_id, team_id) + ",\"reason\":" + quoted(reason) + "}";
}

std::string task_stolen_event(std::string_view benchmark_id, std::string_view task_id, std::string_view from_team_id,
                              std::string_view by_team_id) {
  return opening("task_stolen") + ",\"benchmarkId\":" + quoted(benchmark_id) + ",\"taskId\":" + quoted(task_id) +
         ",\"fromTeamId\":" + quoted(from_team_id) + ",\"byTeamId\":" + quoted(by_team_id) + "}";
}

std::string team_update_event(std::string_view benchmark_id, const TeamState& team) {
  return opening("team_update") + ",\"benchmarkId\":" + quoted(benchmark_id) + ",\"team\":" + records::to_text(team) +
         "}";
}

std::string task_review_event(std::string_view benchmark_id, const TaskReview& review) {
  return opening("task_review") + ",\"benchmarkId\":" + quoted(benchmark_id) +
         ",\"review\":" + records::to_text(review) + "}";
}

std::string benchmark_completed_event(const BenchmarkRun& run) {
  return opening("benchmark_completed") + ",\"benchmark\":" + records::to_text(run) + "}";
}

std::string benchmark_cancelled_event(std::string_view benchmark_id) {
  return opening("benchmark_cancelled") + ",\"benchmarkId\":" + quoted(benchmark_id) + "}";
}

void emit_bench_event(const std::shared_ptr<shell::AppHandle>& app, std::string payload) {
  if (app) app->emit(kSwarmBenchEvent, std::move(payload));
}

}  // namespace kestrune::commands::swarm_bench
