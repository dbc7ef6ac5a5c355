// The benchmark commands' handlers: each takes its arguments and runs its operation in place.
#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "commands/swarm_bench/bench_paths.h"
#include "commands/swarm_bench/bench_registry.h"
#include "commands/swarm_bench/benchmark.h"
#include "commands/swarm_bench/metrics.h"
#include "commands/swarm_bench/ratings_store.h"
#include "commands/swarm_bench/swarm_bench_args.h"
#include "commands/swarm_bench/swarm_bench_command_table.h"
#include "commands/swarm_bench/task_bank.h"
#include "commands/worktree/arena_keys.h"
#include "shell/app_handle.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::swarm_bench {
namespace {

std::expected<std::string, std::string> workspace_code(const SbWorkspaceCodeArgs& args) {
  if (auto plain = check_plain_id("team id", args.team_id); !plain) return std::unexpected(plain.error());
  if (auto plain = check_plain_id("task id", args.task_id); !plain) return std::unexpected(plain.error());
  auto run = bench_registry().current_run_snapshot();
  if (!run) return std::unexpected(std::string("No benchmark running"));
  auto folder = benchmark_workspace_dir(run->id, args.team_id, args.task_id);
  if (!folder) return std::unexpected(folder.error());
  std::ifstream in(*folder / "template.go", std::ios::binary);
  if (!in) {
    return std::unexpected("Failed to read workspace code: " +
                           std::error_code(errno, std::generic_category()).message());
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string code = std::move(text).str();
  if (!base::is_valid_utf8(code)) {
    return std::unexpected(std::string("Failed to read workspace code: stream did not contain valid UTF-8"));
  }
  return code;
}

std::optional<BenchmarkResults> current_results() {
  auto run = bench_registry().current_run_snapshot();
  if (!run || (run->status != BenchmarkStatus::completed && run->status != BenchmarkStatus::cancelled)) {
    return std::nullopt;
  }
  return build_results(*run, bench_registry().reviews_snapshot());
}

std::expected<std::vector<ModelLeaderboardRow>, std::string> model_leaderboard() {
  auto runs = load_results();
  if (!runs) return std::unexpected(runs.error());
  // A damaged ratings file is reported where ratings are read and saved; the ranking itself does
  // not need them.
  auto ratings = load_model_ratings();
  return leaderboard(*runs, ratings ? *ratings : ModelRatings{});
}

std::expected<void, std::string> delete_run(const SbIdArgs& args) {
  if (auto run = bench_registry().current_run_snapshot();
      run && run->id == args.id && run->status == BenchmarkStatus::running) {
    return std::unexpected(std::string("Cannot delete a running benchmark: cancel it first"));
  }
  return delete_saved_run(args.id);
}

}  // namespace

const shell::Command sb_start_benchmark_command =
    shell::bind<[](const SbStartBenchmarkArgs& args, state::AppState& state, shell::AppHandle& app) {
      return run_benchmark(args.config, worktree::gather_arena_keys(state).loop, app.shared_from_this(),
                           bench_timings());
    }>;
const shell::Command sb_cancel_benchmark_command = shell::bind<[]() -> std::expected<void, std::string> {
  if (!bench_registry().request_cancel()) return std::unexpected(std::string("No running benchmark to cancel"));
  return {};
}>;
const shell::Command sb_get_benchmark_command = shell::bind<[] { return bench_registry().current_run_snapshot(); }>;
const shell::Command sb_get_results_command = shell::bind<[] { return current_results(); }>;
const shell::Command sb_get_workspace_code_command =
    shell::bind<[](const SbWorkspaceCodeArgs& args) { return workspace_code(args); }>;
const shell::Command sb_get_saved_runs_command = shell::bind<[] { return saved_runs(); }>;
const shell::Command sb_load_saved_run_command =
    shell::bind<[](const SbIdArgs& args) { return load_saved_run(args.id); }>;
const shell::Command sb_delete_saved_run_command = shell::bind<[](const SbIdArgs& args) { return delete_run(args); }>;
const shell::Command sb_get_run_summaries_command = shell::bind<[] { return load_results(); }>;
const shell::Command sb_get_leaderboard_command = shell::bind<[] { return model_leaderboard(); }>;

const shell::Command sb_get_tasks_command = shell::bind<[] { return builtin_bench_tasks(); }>;
const shell::Command sb_get_task_detail_command =
    shell::bind<[](const SbIdArgs& args) { return bench_task_detail(args.id); }>;
const shell::Command sb_save_task_command =
    shell::bind<[](const SbSaveTaskArgs& args) { return save_custom_task(args.payload); }>;
const shell::Command sb_delete_task_command =
    shell::bind<[](const SbIdArgs& args) { return delete_custom_task(args.id); }>;

const shell::Command sb_get_model_ratings_command = shell::bind<[] { return load_model_ratings(); }>;
const shell::Command sb_save_model_rating_command = shell::bind<[](const SbSaveModelRatingArgs& args) {
  return save_model_rating(args.model, args.rating, args.notes);
}>;

}  // namespace kestrune::commands::swarm_bench
