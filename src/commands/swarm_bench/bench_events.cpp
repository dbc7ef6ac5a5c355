/*
 * Builds the progress events of a benchmark run and hands them to the application's pages. Each
 * builder fills one alternative of SwarmBenchEvent with copies of its arguments, so the finished
 * event owns its data and outlives the caller's views and references. The builders touch no shared
 * state; only emit_bench_event reaches the application, and it takes an event that a builder has
 * already made.
 */
#include "commands/swarm_bench/bench_events.h"

#include "shell/app_handle.h"

namespace kestrune::commands::swarm_bench {

using namespace bench_event;

namespace {
// Makes the copy explicit: std::string has no implicit conversion from a string_view, so the
// braced lists below would not compile with the bare views.
std::string text(std::string_view value) { return std::string(value); }
}  // namespace

SwarmBenchEvent benchmark_started_event(const BenchmarkRun& run) { return BenchmarkStarted{run}; }

SwarmBenchEvent task_queued_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id) {
  return TaskQueued{text(benchmark_id), text(task_id), text(team_id)};
}

SwarmBenchEvent task_started_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                   std::uint64_t worker_id, std::uint64_t attempt_number, bool was_stolen) {
  // The braces fill the members by position, so this order must follow the declaration order in
  // TaskStarted; two swapped ids would still compile.
  return TaskStarted{text(benchmark_id), text(task_id), text(team_id), worker_id, attempt_number, was_stolen};
}

SwarmBenchEvent task_activity_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                    const BenchActivity& entry) {
  return TaskActivity{text(benchmark_id), text(task_id), text(team_id), entry};
}

SwarmBenchEvent task_passed_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                  const TaskAttempt& attempt) {
  return TaskPassed{text(benchmark_id), text(task_id), text(team_id), attempt};
}

SwarmBenchEvent task_failed_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                  const TaskAttempt& attempt) {
  return TaskFailed{text(benchmark_id), text(task_id), text(team_id), attempt};
}

SwarmBenchEvent task_returned_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                    std::string_view reason) {
  return TaskReturned{text(benchmark_id), text(task_id), text(team_id), text(reason)};
}

SwarmBenchEvent task_stolen_event(std::string_view benchmark_id, std::string_view task_id,
                                  std::string_view from_team_id, std::string_view by_team_id) {
  // The losing team comes before the taking team, and both are plain strings: swapped arguments
  // would reverse the theft without any compile error.
  return TaskStolen{text(benchmark_id), text(task_id), text(from_team_id), text(by_team_id)};
}

SwarmBenchEvent team_update_event(std::string_view benchmark_id, const TeamState& team) {
  return TeamUpdate{text(benchmark_id), team};
}

SwarmBenchEvent task_review_event(std::string_view benchmark_id, const TaskReview& review) {
  return TaskReviewed{text(benchmark_id), review};
}

SwarmBenchEvent benchmark_completed_event(const BenchmarkRun& run) { return BenchmarkCompleted{run}; }

SwarmBenchEvent benchmark_cancelled_event(std::string_view benchmark_id) {
  return BenchmarkCancelled{text(benchmark_id)};
}

void emit_bench_event(const std::shared_ptr<shell::AppHandle>& app, const SwarmBenchEvent& event) {
  // The pointer is dereferenced for the call, so the test has to come first; a run without an
  // application simply drops the event.
  if (app) shell::emit(*app, kSwarmBenchEvent, event);
}

}  // namespace kestrune::commands::swarm_bench
