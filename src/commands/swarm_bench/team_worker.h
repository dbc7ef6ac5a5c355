#pragma once
// The workers of a benchmark run: each takes tasks from its team's queue (or steals them), lets
// the team's model solve one in its workspace with the three benchmark tools, runs the Go tests
// there, and records the outcome in the run's shared state and as events.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "commands/swarm_bench/bench_records.h"
#include "commands/swarm_bench/verification.h"
#include "commands/swarm_bench/workstealing.h"
#include "providers/agent_loop.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::swarm_bench {

inline constexpr std::string_view kBenchSystemPrompt =
    "You are implementing a Go function/package. Read the template file and test file. Implement the solution so "
    "all tests pass. Use only the Go standard library. Run `go test -v` to verify before finishing.";

// The pauses of a run; tests shorten them.
struct BenchTimings {
  std::chrono::milliseconds idle_pause{200};    // a worker that found nothing to take or steal
  std::chrono::milliseconds cancel_watch{200};  // how often the driver looks at the cancel flag
  std::chrono::milliseconds cancel_grace{10'000};
};

// What the driver shares with every worker of one run.
struct RunShared {
  std::string run_id;
  BenchmarkConfig config;
  std::uint64_t total_tasks = 0;
  providers::ProviderKeys keys;
  std::shared_ptr<shell::AppHandle> app;
  std::vector<BenchTask> tasks;
  std::shared_ptr<WorkStealingQueues> queues;
  BenchTimings timings;

  std::mutex resolved_mutex;
  std::set<std::string> resolved;
  std::mutex counts_mutex;
  std::map<std::string, std::uint64_t> attempt_counts;
  std::mutex teams_mutex;
  std::vector<TeamState> teams;
  std::mutex reviews_mutex;
  std::vector<std::shared_future<void>> pending_reviews;
  // Set (under reviews_mutex) once the driver has taken the pending reviews: a late attempt then
  // neither refreshes the closed run nor starts a review.
  bool closed = false;
  // Requested when the cancel grace has passed: late attempts' model runs, commands and tests
  // are stopped and their children killed.
  std::stop_source stop;

  std::size_t resolved_count();
};

struct AttemptOutcome {
  providers::AgentLoopResult agent;
  TestOutcome tests;
};

// "alpha:lru-cache" in comparison mode, the task id in competitive mode.
std::string attempt_key(BenchmarkMode mode, std::string_view team_id, std::string_view task_id);

// Lays out the files, runs the model, runs the tests; an error text when the attempt could not
// be made (no files, no folder, a provider error).
std::expected<AttemptOutcome, std::string> run_bench_task(const std::shared_ptr<RunShared>& run,
                                                          const BenchTask& task, const std::string& team_id,
                                                          std::string_view model);

// Takes and runs tasks until the run's work is done or it is cancelled.
void team_worker(std::shared_ptr<RunShared> run, std::string team_id, std::string model, std::uint64_t worker_id);

}  // namespace kestrune::commands::swarm_bench
