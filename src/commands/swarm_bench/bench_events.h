#pragma once
// "swarm-bench-event": the twelve kinds of progress the page follows a run by. Each payload's
// first key is "type"; every key of its kind is always written.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "commands/swarm_bench/bench_records.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::swarm_bench {

inline constexpr std::string_view kSwarmBenchEvent = "swarm-bench-event";

std::string benchmark_started_event(const BenchmarkRun& run);
// Declared with the others; no step of a run sends it.
std::string task_queued_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id);
std::string task_started_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                               std::uint64_t worker_id, std::uint64_t attempt_number, bool was_stolen);
std::string task_activity_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                const BenchActivity& entry);
std::string task_passed_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                              const TaskAttempt& attempt);
std::string task_failed_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                              const TaskAttempt& attempt);
std::string task_returned_event(std::string_view benchmark_id, std::string_view task_id, std::string_view team_id,
                                std::string_view reason);
std::string task_stolen_event(std::string_view benchmark_id, std::string_view task_id, std::string_view from_team_id,
                              std::string_view by_team_id);
std::string team_update_event(std::string_view benchmark_id, const TeamState& team);
std::string task_review_event(std::string_view benchmark_id, const TaskReview& review);
std::string benchmark_completed_event(const BenchmarkRun& run);
std::string benchmark_cancelled_event(std::string_view benchmark_id);

// Sends one payload to every page; nothing without an application.
void emit_bench_event(const std::shared_ptr<shell::AppHandle>& app, std::string payload);

}  // namespace kestrune::commands::swarm_bench
