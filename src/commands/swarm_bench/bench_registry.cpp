#include "commands/swarm_bench/bench_registry.h"

#include <algorithm>

#include "commands/swarm_bench/bench_events.h"
#include "providers/wire_text.h"

namespace kestrune::commands::swarm_bench {

std::unique_lock<std::mutex> bench_lock(std::mutex& mutex) { return std::unique_lock(mutex); }

std::optional<BenchmarkRun> BenchRegistry::current_run_snapshot() {
  auto lock = bench_lock(run_mutex_);
  return run_;
}

std::vector<TaskReview> BenchRegistry::reviews_snapshot() {
  auto lock = bench_lock(reviews_mutex_);
  return reviews_;
}

bool BenchRegistry::request_cancel() {
  auto lock = bench_lock(run_mutex_);
  if (!run_ || run_->status != BenchmarkStatus::running) return false;
  cancel_.store(true);
  return true;
}

void BenchRegistry::start_run(BenchmarkRun run) {
  auto lock = bench_lock(run_mutex_);
  {
    auto reviews = bench_lock(reviews_mutex_);
    reviews_.clear();
  }
  cancel_.store(false);
  run_ = std::move(run);
}

std::expected<void, std::string> BenchRegistry::try_start_run(BenchmarkRun run) {
  auto lock = bench_lock(run_mutex_);
  if (run_ && run_->status == BenchmarkStatus::running) {
    return std::unexpected(std::string("A benchmark is already running"));
  }
  {
    auto reviews = bench_lock(reviews_mutex_);
    reviews_.clear();
  }
  cancel_.store(false);
  run_ = std::move(run);
  return {};
}

void BenchRegistry::add_review(TaskReview review) {
  auto lock = bench_lock(reviews_mutex_);
  reviews_.push_back(std::move(review));
}

BenchRegistry& bench_registry() {
  static BenchRegistry registry;
  return registry;
}

void record_team_attempt(std::vector<TeamState>& teams, std::string_view team_id, const TaskAttempt& attempt,
                         bool passed, const WorkStealingQueues& queues) {
  auto team = std::ranges::find(teams, team_id, &TeamState::id);
  if (team == teams.end()) return;
  ++(passed ? team->tasks_completed : team->tasks_failed);
  team->total_cost += attempt.cost;
  team->total_input_tokens += attempt.input_tokens;
  team->total_output_tokens += attempt.output_tokens;
  if (attempt.duration_ms) team->total_duration_ms += *attempt.duration_ms;
  team->deque_size = queues.queue_len(team_id);
}

void emit_team_update(const std::shared_ptr<shell::AppHandle>& app, std::string_view benchmark_id,
                      std::string_view team_id, const std::vector<TeamState>& teams) {
  auto team = std::ranges::find(teams, team_id, &TeamState::id);
  if (team == teams.end()) return;
  emit_bench_event(app, team_update_event(benchmark_id, *team));
}

std::string describe_tool_call(std::string_view tool, const nlohmann::json& arguments) {
  auto text = [&](const char* key) -> std::string_view {
    if (!arguments.is_object()) return {};
    auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_string()) return {};
    return found->get_ref<const std::string&>();
  };
  if (tool == "read_file") return "reading " + std::string(text("path"));
  if (tool == "write_file") return "writing " + std::string(text("path"));
  if (tool == "execute_command") return "running: " + std::string(providers::utf8_prefix(text("command"), 60));
  return std::string(tool);
}

}  // namespace kestrune::commands::swarm_bench
