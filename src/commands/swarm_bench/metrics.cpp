#include "commands/swarm_bench/metrics.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/logger.h"
#include "commands/swarm_bench/bench_paths.h"

namespace kestrune::commands::swarm_bench {

namespace fs = std::filesystem;

namespace {

void count_one(records::usize& count) { count = count.value + 1; }

auto store_logger() { return base::logger_for("kestrune_lib::commands::swarm_bench::store"); }

std::string text_of(TaskCategory category) {
  switch (category) {
    case TaskCategory::data_structures: return "data-structures";
    case TaskCategory::algorithms: return "algorithms";
    case TaskCategory::concurrency: return "concurrency";
    case TaskCategory::string_processing: return "string-processing";
    case TaskCategory::systems: return "systems";
  }
  return {};
}

std::string text_of(TaskDifficulty difficulty) {
  switch (difficulty) {
    case TaskDifficulty::easy: return "easy";
    case TaskDifficulty::medium: return "medium";
    case TaskDifficulty::hard: return "hard";
  }
  return {};
}

// D[ceil(q × n) − 1], never below index 0.
double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  const double position = std::ceil(q * static_cast<double>(sorted.size()));
  const auto index = position < 1 ? std::size_t{0} : static_cast<std::size_t>(position) - 1;
  return sorted[std::min(index, sorted.size() - 1)];
}

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// The folders directly below the benchmarks folder, links not followed, in listing order.
template <class Visit>
std::expected<void, std::string> each_run_folder(Visit&& visit) {
  auto root = benchmarks_dir();
  if (!root) return std::unexpected(root.error());
  std::error_code ec;
  fs::directory_iterator entries(*root, ec);
  if (ec) return {};
  for (auto it = entries; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code kind;
    if (it->symlink_status(kind).type() != fs::file_type::directory || kind) continue;
    if (auto text = read_text(it->path() / "results.json")) visit(*text);
  }
  return {};
}

bool is_unscored(const TaskReview& review) { return review.score == 0 && review.summary == kReviewParseError; }

// A team that finished at least one attempt in its run.
bool tried(const TeamRunSummary& team) { return team.total_passed + team.total_failed > 0; }

std::uint64_t whole_member(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return 0;
  auto it = value.find(key);
  return it != value.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

}  // namespace

TeamMetrics compute_team_metrics(const TeamState& team, const std::vector<BenchTask>& tasks) {
  TeamMetrics m;
  m.team_id = team.id;
  m.team_name = team.name;
  m.model = team.model;
  const auto& attempts = team.completed_tasks;
  m.total_attempts = attempts.size();
  std::vector<double> durations;
  std::uint64_t iterations = 0;
  for (const auto& attempt : attempts) {
    iterations += attempt.iterations;
    if (attempt.status == AttemptStatus::passed) {
      ++m.total_passed;
      if (attempt.duration_ms && *attempt.duration_ms > 0) durations.push_back(static_cast<double>(*attempt.duration_ms));
    } else if (attempt.status == AttemptStatus::failed) {
      ++m.total_failed;
    }
  }
  const auto n = static_cast<double>(m.total_attempts);
  m.pass_rate = attempts.empty() ? 0 : static_cast<double>(m.total_passed) / n;
  std::sort(durations.begin(), durations.end());
  if (!durations.empty()) {
    double sum = 0;
    for (double d : durations) sum += d;
    m.avg_duration_ms = sum / static_cast<double>(durations.size());
  }
  m.median_duration_ms = quantile(durations, 0.5);
  m.p95_duration_ms = quantile(durations, 0.95);
  m.total_stolen = team.tasks_stolen_by;
  m.total_stolen_from = team.tasks_stolen;
  m.total_cost = team.total_cost;
  m.avg_cost_per_task = attempts.empty() ? 0 : team.total_cost / n;
  m.total_input_tokens = team.total_input_tokens;
  m.total_output_tokens = team.total_output_tokens;
  m.avg_iterations_per_task = attempts.empty() ? 0 : static_cast<double>(iterations) / n;

  for (auto category : {TaskCategory::data_structures, TaskCategory::algorithms, TaskCategory::concurrency,
                        TaskCategory::string_processing, TaskCategory::systems}) {
    m.tasks_by_category[text_of(category)] = {};
  }
  for (auto difficulty : {TaskDifficulty::easy, TaskDifficulty::medium, TaskDifficulty::hard}) {
    m.tasks_by_difficulty[text_of(difficulty)] = {};
  }
  std::unordered_map<std::string, const BenchTask*> by_id;
  for (const auto& task : tasks) {
    count_one(m.tasks_by_category[text_of(task.category)].total);
    count_one(m.tasks_by_difficulty[text_of(task.difficulty)].total);
    by_id.emplace(task.id, &task);
  }
  for (const auto& attempt : attempts) {
    if (attempt.status != AttemptStatus::passed) continue;
    auto found = by_id.find(attempt.task_id);
    if (found == by_id.end()) continue;
    count_one(m.tasks_by_category[text_of(found->second->category)].passed);
    count_one(m.tasks_by_difficulty[text_of(found->second->difficulty)].passed);
  }

  std::vector<const TaskAttempt*> ordered;
  for (const auto& attempt : attempts) ordered.push_back(&attempt);
  std::stable_sort(ordered.begin(), ordered.end(), [](const TaskAttempt* a, const TaskAttempt* b) {
    return a->completed_at.value_or(0) < b->completed_at.value_or(0);
  });
  TimelineEntry point;
  for (const auto* attempt : ordered) {
    count_one(attempt->status == AttemptStatus::passed ? point.passed_so_far : point.failed_so_far);
    point.timestamp = attempt->completed_at.value_or(0);
    m.timeline.push_back(point);
  }
  return m;
}

BenchmarkResults build_results(const BenchmarkRun& run, const std::vector<TaskReview>& reviews) {
  BenchmarkResults results;
  results.benchmark_id = run.id;
  results.mode = run.mode;
  results.review_model = run.config.review_model;
  results.started_at = run.started_at.value_or(0);
  results.completed_at = run.completed_at.value_or(0);
  results.total_duration_ms =
      results.completed_at > results.started_at ? results.completed_at - results.started_at : 0;
  results.total_tasks = run.total_tasks;
  for (const auto& team : run.teams) results.teams.push_back(compute_team_metrics(team, run.task_bank));
  if (!reviews.empty()) results.reviews = reviews;
  return results;
}

TeamRunSummary team_run_summary(const TeamMetrics& metrics, const std::vector<TaskReview>& reviews) {
  TeamRunSummary summary;
  summary.team_id = metrics.team_id;
  summary.team_name = metrics.team_name;
  summary.model = metrics.model;
  summary.pass_rate = metrics.pass_rate;
  summary.total_passed = metrics.total_passed;
  summary.total_failed = metrics.total_failed;
  summary.total_cost = metrics.total_cost;
  summary.avg_duration_ms = metrics.avg_duration_ms;
  summary.avg_iterations = metrics.avg_iterations_per_task;
  double sum = 0;
  std::size_t count = 0;
  for (const auto& review : reviews) {
    if (review.team_id != metrics.team_id) continue;
    // A judge's answer that held no verdict gave no score: its 0 stays out of the mean.
    if (is_unscored(review)) {
      ++summary.unscored_reviews;
      continue;
    }
    sum += review.score;
    ++count;
  }
  if (count > 0) summary.avg_review_score = sum / static_cast<double>(count);
  return summary;
}

RunSummary run_summary(const BenchmarkResults& results) {
  RunSummary summary;
  summary.id = results.benchmark_id;
  summary.started_at = results.started_at;
  summary.completed_at = results.completed_at;
  summary.mode = results.mode == BenchmarkMode::comparison ? "comparison" : "competitive";
  summary.review_model = results.review_model;
  summary.total_tasks = results.total_tasks;
  summary.total_duration_ms = results.total_duration_ms;
  static const std::vector<TaskReview> kNone;
  const auto& reviews = results.reviews ? *results.reviews : kNone;
  for (const auto& team : results.teams) summary.teams.push_back(team_run_summary(team, reviews));
  return summary;
}

std::expected<std::vector<RunSummary>, std::string> load_results() {
  std::vector<RunSummary> runs;
  auto listed = each_run_folder([&](const std::string& text) {
    if (auto results = records::from_text<BenchmarkResults>(text)) runs.push_back(run_summary(*results));
  });
  if (!listed) return std::unexpected(listed.error());
  std::stable_sort(runs.begin(), runs.end(),
                   [](const RunSummary& a, const RunSummary& b) { return a.started_at > b.started_at; });
  return runs;
}

ModelLeaderboardRow build_leaderboard(const std::string& model, const std::vector<const TeamRunSummary*>& entries,
                                      const ModelRatings& ratings) {
  ModelLeaderboardRow row;
  row.model = model;
  double pass_sum = 0;
  double duration_sum = 0;
  double iteration_sum = 0;
  double review_sum = 0;
  std::size_t reviewed = 0;
  for (const auto* entry : entries) {
    // What a team spent counts whatever it finished; a team that finished no attempt has no pass
    // rate, duration or iterations, so it is no run of the model (not a run at 0 %).
    row.total_cost += entry->total_cost;
    row.unscored_reviews += entry->unscored_reviews;
    if (entry->avg_review_score) {
      review_sum += *entry->avg_review_score;
      ++reviewed;
    }
    if (!tried(*entry)) continue;
    row.total_tasks += entry->total_passed + entry->total_failed;
    pass_sum += entry->pass_rate;
    row.best_pass_rate = row.runs == 0 ? entry->pass_rate : std::max(row.best_pass_rate, entry->pass_rate);
    row.worst_pass_rate = row.runs == 0 ? entry->pass_rate : std::min(row.worst_pass_rate, entry->pass_rate);
    duration_sum += entry->avg_duration_ms;
    iteration_sum += entry->avg_iterations;
    ++row.runs;
  }
  if (row.runs > 0) {
    const auto k = static_cast<double>(row.runs);
    row.avg_pass_rate = pass_sum / k;
    row.avg_duration_ms = duration_sum / k;
    row.avg_iterations = iteration_sum / k;
  }
  row.avg_cost_per_task = row.total_tasks == 0 ? 0 : row.total_cost / static_cast<double>(row.total_tasks);
  if (reviewed > 0) row.avg_review_score = review_sum / static_cast<double>(reviewed);
  if (auto rating = ratings.find(model); rating != ratings.end()) {
    row.user_rating = rating->second.rating;
    row.user_notes = rating->second.notes;
  }
  return row;
}

std::vector<ModelLeaderboardRow> leaderboard(const std::vector<RunSummary>& runs, const ModelRatings& ratings) {
  std::vector<std::string> order;
  std::unordered_map<std::string, std::vector<const TeamRunSummary*>> groups;
  for (const auto& run : runs) {
    for (const auto& team : run.teams) {
      auto [group, fresh] = groups.try_emplace(team.model);
      if (fresh) order.push_back(team.model);
      group->second.push_back(&team);
    }
  }
  std::vector<ModelLeaderboardRow> rows;
  rows.reserve(order.size());
  for (const auto& model : order) rows.push_back(build_leaderboard(model, groups[model], ratings));
  std::stable_sort(rows.begin(), rows.end(), [](const ModelLeaderboardRow& a, const ModelLeaderboardRow& b) {
    return a.avg_pass_rate > b.avg_pass_rate;
  });
  return rows;
}

std::expected<std::vector<SavedRunInfo>, std::string> saved_runs() {
  std::vector<SavedRunInfo> runs;
  auto listed = each_run_folder([&](const std::string& text) {
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return;
    SavedRunInfo info;
    info.mode = "competitive";
    if (value.is_object()) {
      if (auto id = value.find("benchmarkId"); id != value.end() && id->is_string()) info.id = id->get<std::string>();
      if (auto mode = value.find("mode"); mode != value.end() && mode->is_string()) info.mode = mode->get<std::string>();
      if (auto teams = value.find("teams"); teams != value.end() && teams->is_array()) info.team_count = teams->size();
    }
    info.started_at = whole_member(value, "startedAt");
    info.completed_at = whole_member(value, "completedAt");
    info.total_tasks = whole_member(value, "totalTasks");
    runs.push_back(std::move(info));
  });
  if (!listed) return std::unexpected(listed.error());
  std::stable_sort(runs.begin(), runs.end(),
                   [](const SavedRunInfo& a, const SavedRunInfo& b) { return a.started_at > b.started_at; });
  return runs;
}

std::expected<BenchmarkResults, std::string> load_saved_run(std::string_view id) {
  if (auto plain = check_plain_id("run id", id); !plain) return std::unexpected(plain.error());
  auto root = benchmarks_dir();
  if (!root) return std::unexpected(root.error());
  const fs::path file = *root / std::string(id) / "results.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::unexpected("Failed to read results.json: " + std::error_code(errno, std::generic_category()).message());
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto results = records::from_text<BenchmarkResults>(text.str());
  if (!results) return std::unexpected("Failed to parse results.json: " + results.error());
  return results;
}

std::expected<void, std::string> save_results(const BenchmarkResults& results) {
  auto root = benchmarks_dir();
  if (!root) return std::unexpected(root.error());
  const fs::path folder = *root / results.benchmark_id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("Failed to create results dir: " + ec.message());
  auto text = records::try_to_pretty_text(results);
  if (!text) return std::unexpected("Failed to serialize results: " + text.error());
  if (auto written = base::write_file_atomically(folder / "results.json", *text); !written) {
    return std::unexpected("Failed to write results.json: " + written.error());
  }
  store_logger()->info("[sb/store] Results saved to benchmarks/{}/results.json", results.benchmark_id);
  return {};
}

std::expected<void, std::string> delete_saved_run(std::string_view id) {
  if (auto plain = check_plain_id("run id", id); !plain) return std::unexpected(plain.error());
  auto root = benchmarks_dir();
  if (!root) return std::unexpected(root.error());
  const fs::path folder = *root / std::string(id);
  std::error_code ec;
  const auto status = fs::symlink_status(folder, ec);
  if (ec || status.type() == fs::file_type::not_found) return {};
  fs::remove_all(folder, ec);
  if (ec) return std::unexpected("Failed to delete benchmark: " + ec.message());
  store_logger()->info("[sb/store] Deleted benchmark {}", id);
  return {};
}

}  // namespace kestrune::commands::swarm_bench
