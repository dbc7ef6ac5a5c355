#pragma once
// What the driver, its workers, the review tasks and the commands of a benchmark share: the
// one current run (kept after it ends until the next start), the reviews of that run and the
// cancel flag; and the helpers through which workers update a team's live state.

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/swarm_bench/bench_records.h"
#include "commands/swarm_bench/workstealing.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::swarm_bench {

// Every mutex of the registry and of a run's shared state is taken through here. A mutex here
// cannot be left poisoned by a failed holder, so there is nothing to recover or warn about.
[[nodiscard]] std::unique_lock<std::mutex> bench_lock(std::mutex& mutex);

class BenchRegistry {
 public:
  std::optional<BenchmarkRun> current_run_snapshot();
  std::vector<TaskReview> reviews_snapshot();
  // Sets the cancel flag of a running current run; false (and nothing changed) otherwise.
  bool request_cancel();
  bool cancel_requested() const { return cancel_.load(); }

  // A new run: replaces the current one, empties the reviews and clears the cancel flag.
  void start_run(BenchmarkRun run);
  // The same, refused with "A benchmark is already running" while the current run is running: a
  // second driver would take over the first one's cancel flag and reviews.
  std::expected<void, std::string> try_start_run(BenchmarkRun run);
  // Applies `change` to the current run under its lock; false when there is none.
  template <class F>
  bool update_run(F&& change) {
    auto lock = bench_lock(run_mutex_);
    if (!run_) return false;
    change(*run_);
    return true;
  }
  // The same, only while the current run is the one with this id.
  template <class F>
  bool update_run_if(std::string_view id, F&& change) {
    auto lock = bench_lock(run_mutex_);
    if (!run_ || run_->id != id) return false;
    change(*run_);
    return true;
  }
  void add_review(TaskReview review);

 private:
  std::mutex run_mutex_;
  std::optional<BenchmarkRun> run_;
  std::mutex reviews_mutex_;
  std::vector<TaskReview> reviews_;
  std::atomic<bool> cancel_{false};
};

// The process-wide registry, made on first use.
BenchRegistry& bench_registry();

// Counts a finished attempt into its team's totals and refreshes the team's queue length; a team
// id that is not in the run changes nothing.
void record_team_attempt(std::vector<TeamState>& teams, std::string_view team_id, const TaskAttempt& attempt,
                         bool passed, const WorkStealingQueues& queues);

// "team_update" with a copy of the team's state; nothing for a team id not in the run.
void emit_team_update(const std::shared_ptr<shell::AppHandle>& app, std::string_view benchmark_id,
                      std::string_view team_id, const std::vector<TeamState>& teams);

// The one-line activity text of an agent's tool call: "reading {path}", "writing {path}",
// "running: {command}" (at most 60 bytes of it, ending on a character boundary), or the bare
// tool name.
std::string describe_tool_call(std::string_view tool, const nlohmann::json& arguments);

}  // namespace kestrune::commands::swarm_bench
