/*
 * Defines the progress events as one struct per kind, joined in the variant SwarmBenchEvent, and
 * maps each kind to its JSON form in describe. A builder function makes the event, and
 * emit_bench_event sends it under the name held by kSwarmBenchEvent. The structs own all their
 * strings and records, so an event can be kept after the run's state has moved on. A new kind
 * needs its struct, a place in the variant and its own entry in describe; a builder keeps the
 * callers free of the struct's layout.
 */
#pragma once
// "swarm-bench-event": the twelve kinds of progress the page follows a run by. Each payload's
// first key is "type"; every key of its kind is always written.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "commands/swarm_bench/bench_records.h"
#include "shell/event.h"

namespace kestrune::commands::swarm_bench {

namespace bench_event {
// Carries the whole run record, with its configuration, teams and task bank, so a page can set
// itself up from this one event.
struct BenchmarkStarted {
  BenchmarkRun benchmark;
};
struct TaskQueued {
  std::string benchmark_id;
  std::string task_id;
  std::string team_id;
};
// Announces an attempt by its ids and numbers only; the full TaskAttempt follows in TaskPassed or
// TaskFailed.
struct TaskStarted {
  std::string benchmark_id;
  std::string task_id;
  std::string team_id;
  std::uint64_t worker_id = 0;
  std::uint64_t attempt_number = 0;
  // Tells only that the task came from another team; the two teams are named by TaskStolen.
  bool was_stolen = false;
};
// One log entry at a time, in the same form as the entries of TaskAttempt::agent_log.
struct TaskActivity {
  std::string benchmark_id;
  std::string task_id;
  std::string team_id;
  BenchActivity entry;
};
// Has the same members as TaskFailed, so the tag written under "type" is what tells the two
// outcomes apart. The task and team ids stand both here and inside the attempt.
struct TaskPassed {
  std::string benchmark_id;
  std::string task_id;
  std::string team_id;
  TaskAttempt attempt;
};
struct TaskFailed {
  std::string benchmark_id;
  std::string task_id;
  std::string team_id;
  TaskAttempt attempt;
};
// A task handed back has no TaskAttempt here, only a reason in words: AttemptStatus has no value
// for this case.
struct TaskReturned {
  std::string benchmark_id;
  std::string task_id;
  std::string team_id;
  std::string reason;
};
// Has no member called team_id, unlike the other task events with ids of their own: the key teamId
// is absent and fromTeamId and byTeamId take its place.
struct TaskStolen {
  std::string benchmark_id;
  std::string task_id;
  std::string from_team_id;
  std::string by_team_id;
};
// Holds a full copy of the team's state, not a difference, so a page can replace what it had, and
// a later update makes up for an earlier one.
struct TeamUpdate {
  std::string benchmark_id;
  TeamState team;
};
// Named apart from the record TaskReview because the using-directives for bench_event would
// otherwise make that name ambiguous. On the wire the kind is still "task_review".
struct TaskReviewed {
  std::string benchmark_id;
  TaskReview review;
};
struct BenchmarkCompleted {
  BenchmarkRun benchmark;
};
// Carries the id alone, unlike BenchmarkCompleted, which brings the final run record with it.
struct BenchmarkCancelled {
  std::string benchmark_id;
};
}  // namespace bench_event

// A type of its own rather than an alias, so that describe and PageEvent work with one short name.
// The inherited constructors let a builder return a plain TaskQueued or TeamUpdate and have it
// converted; without them those returns would not compile.
struct SwarmBenchEvent : std::variant<bench_event::BenchmarkStarted, bench_event::TaskQueued, bench_event::TaskStarted, bench_event::TaskActivity, bench_event::TaskPassed, bench_event::TaskFailed, bench_event::TaskReturned, bench_event::TaskStolen, bench_event::TeamUpdate, bench_event::TaskReviewed, bench_event::BenchmarkCompleted, bench_event::BenchmarkCancelled> {
  using variant::variant;
};
inline auto describe(records::For<SwarmBenchEvent> e) {
  using namespace bench_event;
  // In each entry the first text names the kind and the second is the value written under "type":
  // a TaskStolen event gets "type": "task_stolen". The page tells the kinds apart by these values,
  // so a changed text must be changed there too.
  return e.internally_tagged(
      "SwarmBenchEvent", "type",
      e.fields<BenchmarkStarted>("BenchmarkStarted", "benchmark_started", e.required("benchmark", &BenchmarkStarted::benchmark)),
      e.fields<TaskQueued>("TaskQueued", "task_queued", e.required("benchmarkId", &TaskQueued::benchmark_id), e.required("taskId", &TaskQueued::task_id), e.required("teamId", &TaskQueued::team_id)),
      e.fields<TaskStarted>("TaskStarted", "task_started", e.required("benchmarkId", &TaskStarted::benchmark_id), e.required("taskId", &TaskStarted::task_id), e.required("teamId", &TaskStarted::team_id), e.required("workerId", &TaskStarted::worker_id), e.required("attemptNumber", &TaskStarted::attempt_number), e.required("wasStolen", &TaskStarted::was_stolen)),
      e.fields<TaskActivity>("TaskActivity", "task_activity", e.required("benchmarkId", &TaskActivity::benchmark_id), e.required("taskId", &TaskActivity::task_id), e.required("teamId", &TaskActivity::team_id), e.required("entry", &TaskActivity::entry)),
      e.fields<TaskPassed>("TaskPassed", "task_passed", e.required("benchmarkId", &TaskPassed::benchmark_id), e.required("taskId", &TaskPassed::task_id), e.required("teamId", &TaskPassed::team_id), e.required("attempt", &TaskPassed::attempt)),
      e.fields<TaskFailed>("TaskFailed", "task_failed", e.required("benchmarkId", &TaskFailed::benchmark_id), e.required("taskId", &TaskFailed::task_id), e.required("teamId", &TaskFailed::team_id), e.required("attempt", &TaskFailed::attempt)),
      e.fields<TaskReturned>("TaskReturned", "task_returned", e.required("benchmarkId", &TaskReturned::benchmark_id), e.required("taskId", &TaskReturned::task_id), e.required("teamId", &TaskReturned::team_id), e.required("reason", &TaskReturned::reason)),
      e.fields<TaskStolen>("TaskStolen", "task_stolen", e.required("benchmarkId", &TaskStolen::benchmark_id), e.required("taskId", &TaskStolen::task_id), e.required("fromTeamId", &TaskStolen::from_team_id), e.required("byTeamId", &TaskStolen::by_team_id)),
      e.fields<TeamUpdate>("TeamUpdate", "team_update", e.required("benchmarkId", &TeamUpdate::benchmark_id), e.required("team", &TeamUpdate::team)),
      e.fields<TaskReviewed>("TaskReview", "task_review", e.required("benchmarkId", &TaskReviewed::benchmark_id), e.required("review", &TaskReviewed::review)),
      e.fields<BenchmarkCompleted>("BenchmarkCompleted", "benchmark_completed", e.required("benchmark", &BenchmarkCompleted::benchmark)),
      e.fields<BenchmarkCancelled>("BenchmarkCancelled", "benchmark_cancelled", e.required("benchmarkId", &BenchmarkCancelled::benchmark_id)));
}

// Ties the event's name to its payload type, so emit_bench_event and the table below use the same
// pair.
inline constexpr shell::PageEvent<SwarmBenchEvent> kSwarmBenchEvent{"swarm-bench-event"};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kSwarmBenchEvent)};

SwarmBenchEvent benchmark_started_event(const BenchmarkRun& run);
// Declared with the others; no step of a run sends it.
SwarmBenchEvent task_queued_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id);
SwarmBenchEvent task_started_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                   std::uint64_t worker_id, std::uint64_t attempt_number, bool was_stolen);
SwarmBenchEvent task_activity_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                    const BenchActivity& entry);
SwarmBenchEvent task_passed_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                  const TaskAttempt& attempt);
SwarmBenchEvent task_failed_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                  const TaskAttempt& attempt);
SwarmBenchEvent task_returned_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                    std::string_view reason);
SwarmBenchEvent task_stolen_event(std::string_view benchmark_id, std::string_view task_id,
                                  std::string_view from_team_id, std::string_view by_team_id);
SwarmBenchEvent team_update_event(std::string_view benchmark_id, const TeamState& team);
SwarmBenchEvent task_review_event(std::string_view benchmark_id, const TaskReview& review);
SwarmBenchEvent benchmark_completed_event(const BenchmarkRun& run);
SwarmBenchEvent benchmark_cancelled_event(std::string_view benchmark_id);

// Sends one event to every page; nothing without an application.
void emit_bench_event(const std::shared_ptr<shell::AppHandle>& app, const SwarmBenchEvent& event);

}  // namespace kestrune::commands::swarm_bench
