#pragma once
// The figures of a run: each team's metrics, the results saved as results.json, the short
// summaries of saved runs and the leaderboard over every saved run. Pure computation except the
// listing of the saved runs, which reads their files.

#include <expected>
#include <string>
#include <vector>

#include "commands/swarm_bench/bench_records.h"

namespace kestrune::commands::swarm_bench {

TeamMetrics compute_team_metrics(const TeamState& team, const std::vector<BenchTask>& tasks);

// The results of a closed run; `reviews` left out when there are none.
BenchmarkResults build_results(const BenchmarkRun& run, const std::vector<TaskReview>& reviews);

TeamRunSummary team_run_summary(const TeamMetrics& metrics, const std::vector<TaskReview>& reviews);

RunSummary run_summary(const BenchmarkResults& results);

// Every decodable saved run's summary, newest first (a stable sort keeps the listing's order
// among equal start times); no benchmarks folder gives none.
std::expected<std::vector<RunSummary>, std::string> load_results();

ModelLeaderboardRow build_leaderboard(const std::string& model, const std::vector<const TeamRunSummary*>& entries,
                                      const ModelRatings& ratings);

// One row per model over every team of every run, highest mean pass rate first; ties keep the
// order in which the models were first met.
std::vector<ModelLeaderboardRow> leaderboard(const std::vector<RunSummary>& runs, const ModelRatings& ratings);

// The saved runs' files read leniently, one value at a time, newest first.
std::expected<std::vector<SavedRunInfo>, std::string> saved_runs();

// results.json of the saved run `id`, whose id is checked as a plain name first.
std::expected<BenchmarkResults, std::string> load_saved_run(std::string_view id);

// Writes results.json (pretty) into the run's folder: "Failed to create results dir: {}",
// "Failed to serialize results: {}", "Failed to write results.json: {}".
std::expected<void, std::string> save_results(const BenchmarkResults& results);

// Removes the saved run's folder; nothing to do when it is not there. The caller refuses the
// folder of a running run.
std::expected<void, std::string> delete_saved_run(std::string_view id);

}  // namespace kestrune::commands::swarm_bench
