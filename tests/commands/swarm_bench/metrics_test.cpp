// A run's figures: team metrics, results, run summaries, the saved-run listings and the
// leaderboard, on hand-made records and on saved files in a temporary HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "commands/swarm_bench/metrics.h"

namespace kestrune::commands::swarm_bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TaskAttempt attempt(std::string task, AttemptStatus status, std::optional<std::uint64_t> duration,
                    std::optional<std::uint64_t> completed = std::nullopt, std::uint64_t iterations = 0) {
  TaskAttempt a;
  a.task_id = std::move(task);
  a.status = status;
  a.duration_ms = duration;
  a.completed_at = completed;
  a.iterations = iterations;
  return a;
}

BenchTask task(std::string id, TaskCategory category, TaskDifficulty difficulty) {
  BenchTask t;
  t.id = std::move(id);
  t.category = category;
  t.difficulty = difficulty;
  return t;
}

const std::vector<BenchTask> kTasks = {task("a", TaskCategory::algorithms, TaskDifficulty::easy),
                                       task("b", TaskCategory::algorithms, TaskDifficulty::hard),
                                       task("c", TaskCategory::concurrency, TaskDifficulty::medium)};

TEST(BenchMetrics, TeamWithoutAttemptsHasZerosAndEveryKey) {
  TeamState team;
  team.id = "t";
  const auto m = compute_team_metrics(team, kTasks);
  EXPECT_EQ(m.pass_rate, 0);
  EXPECT_EQ(m.avg_duration_ms, 0);
  EXPECT_EQ(m.median_duration_ms, 0);
  EXPECT_EQ(m.p95_duration_ms, 0);
  EXPECT_EQ(m.avg_cost_per_task, 0);
  EXPECT_EQ(m.avg_iterations_per_task, 0);
  EXPECT_TRUE(m.timeline.empty());
  EXPECT_EQ(m.tasks_by_category.size(), 5U);
  EXPECT_EQ(m.tasks_by_difficulty.size(), 3U);
  EXPECT_EQ(m.tasks_by_category.at("systems").total.value, 0U);
  EXPECT_EQ(m.tasks_by_category.at("algorithms").total.value, 2U);
  EXPECT_EQ(m.tasks_by_category.at("algorithms").passed.value, 0U);
}

TEST(BenchMetrics, DurationsMedianAndP95) {
  struct Case {
    std::vector<std::uint64_t> durations;
    double mean, median, p95;
  };
  std::vector<std::uint64_t> hundred;
  for (std::uint64_t i = 1; i <= 100; ++i) hundred.push_back(i);
  std::vector<std::uint64_t> twenty_one;
  for (std::uint64_t i = 1; i <= 21; ++i) twenty_one.push_back(i);
  const Case cases[] = {
      {{30, 10, 20, 40}, 25, 20, 40}, {{7}, 7, 7, 7},           {{1, 2}, 1.5, 1, 2},
      {{3, 1, 2}, 2, 2, 3},           {hundred, 50.5, 50, 95},  {twenty_one, 11, 11, 20},
  };
  for (const auto& c : cases) {
    TeamState team;
    for (auto d : c.durations) team.completed_tasks.push_back(attempt("a", AttemptStatus::passed, d));
    // Failed attempts, and passed ones without a duration or with 0, take no part in the figures.
    team.completed_tasks.push_back(attempt("a", AttemptStatus::failed, 100000));
    team.completed_tasks.push_back(attempt("a", AttemptStatus::passed, std::nullopt));
    team.completed_tasks.push_back(attempt("a", AttemptStatus::passed, 0));
    const auto m = compute_team_metrics(team, kTasks);
    EXPECT_DOUBLE_EQ(m.avg_duration_ms, c.mean) << c.durations.size();
    EXPECT_EQ(m.median_duration_ms, c.median) << c.durations.size();
    EXPECT_EQ(m.p95_duration_ms, c.p95) << c.durations.size();
    EXPECT_EQ(m.total_passed, c.durations.size() + 2);
  }
}

TEST(BenchMetrics, RetriedTaskCountsEveryAttemptAndItsTimeline) {
  TeamState team;
  team.id = "t";
  team.name = "T";
  team.model = "m";
  team.total_cost = 0.9;
  team.tasks_stolen = 2;
  team.tasks_stolen_by = 5;
  // Finishing order differs from time order for the two failures at the same time.
  team.completed_tasks = {attempt("b", AttemptStatus::failed, 5, 200, 3),
                          attempt("b", AttemptStatus::failed, 5, 100, 4),
                          attempt("b", AttemptStatus::passed, 5, 300, 2)};
  const auto m = compute_team_metrics(team, kTasks);
  EXPECT_DOUBLE_EQ(m.pass_rate, 1.0 / 3);
  EXPECT_EQ(m.total_attempts, 3U);
  EXPECT_EQ(m.total_failed, 2U);
  EXPECT_EQ(m.total_stolen, 5U);
  EXPECT_EQ(m.total_stolen_from, 2U);
  EXPECT_DOUBLE_EQ(m.avg_cost_per_task, 0.3);
  EXPECT_DOUBLE_EQ(m.avg_iterations_per_task, 3);
  EXPECT_EQ(m.tasks_by_difficulty.at("hard").passed.value, 1U);
  EXPECT_EQ(m.tasks_by_difficulty.at("hard").total.value, 1U);
  ASSERT_EQ(m.timeline.size(), 3U);
  const std::uint64_t expected[3][3] = {{100, 0, 1}, {200, 0, 2}, {300, 1, 2}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.timeline[i].timestamp, expected[i][0]);
    EXPECT_EQ(m.timeline[i].passed_so_far.value, expected[i][1]);
    EXPECT_EQ(m.timeline[i].failed_so_far.value, expected[i][2]);
  }
}

TEST(BenchMetrics, ResultsLeaveOutAbsentReviewsAndSummariesAverageScores) {
  BenchmarkRun run;
  run.id = "r";
  run.mode = BenchmarkMode::comparison;
  run.started_at = 1000;
  run.completed_at = 4000;
  run.total_tasks = 3;
  run.task_bank = kTasks;
  TeamState a;
  a.id = "a";
  TeamState b;
  b.id = "b";
  run.teams = {a, b};
  auto results = build_results(run, {});
  EXPECT_EQ(results.total_duration_ms, 3000U);
  EXPECT_FALSE(results.reviews);
  EXPECT_EQ(json::parse(records::to_text(results)).count("reviews"), 0U);
  EXPECT_TRUE(run_summary(results).teams[0].avg_review_score == std::nullopt);

  results = build_results(run, {{"a", "a", 6, "", 0}, {"b", "a", 9, "", 0}, {"a", "b", 4, "", 0}});
  const auto summary = run_summary(results);
  EXPECT_EQ(summary.mode, "comparison");
  EXPECT_EQ(summary.teams[0].avg_review_score, 7.5);
  EXPECT_EQ(summary.teams[1].avg_review_score, 4.0);

  EXPECT_EQ(summary.teams[0].unscored_reviews, 0U);

  // A judge answer that was no verdict gave no score: it is counted apart and stays out of the
  // average, and a team with only such reviews has no average. A real 0 is a score.
  results = build_results(run, {{"a", "a", 8, "", 0}, {"b", "a", 0, std::string(kReviewParseError), 0},
                                {"c", "a", 0, "wrong", 0}, {"a", "b", 0, std::string(kReviewParseError), 0}});
  const auto unparsed = run_summary(results);
  EXPECT_EQ(unparsed.teams[0].avg_review_score, 4.0);
  EXPECT_EQ(unparsed.teams[0].unscored_reviews, 1U);
  EXPECT_TRUE(unparsed.teams[1].avg_review_score == std::nullopt);
  EXPECT_EQ(unparsed.teams[1].unscored_reviews, 1U);
  const auto written = json::parse(records::to_text(unparsed.teams[1]));
  EXPECT_EQ(written["avgReviewScore"], nullptr);
  EXPECT_EQ(written["unscoredReviews"], 1);
}

TeamRunSummary line(std::string model, double pass, std::uint64_t passed, std::uint64_t failed, double cost,
                    std::optional<double> review = std::nullopt) {
  TeamRunSummary s;
  s.model = std::move(model);
  s.pass_rate = pass;
  s.total_passed = passed;
  s.total_failed = failed;
  s.total_cost = cost;
  s.avg_duration_ms = 100 * pass;
  s.avg_iterations = 2;
  s.avg_review_score = review;
  return s;
}

TEST(BenchMetrics, LeaderboardGroupsByModelAndJoinsRatings) {
  RunSummary first;
  first.teams = {line("m1", 0.5, 1, 1, 0.4, 6), line("m2", 0.9, 9, 1, 1.0), line("idle", 0, 0, 0, 0)};
  first.teams[0].unscored_reviews = 2;
  RunSummary second;
  second.teams = {line("m1", 1.0, 2, 0, 0.2)};
  // A team that finished no attempt is no run at 0 %: what it spent still counts.
  RunSummary third;
  third.teams = {line("m1", 0, 0, 0, 0.3)};
  third.teams[0].unscored_reviews = 1;
  ModelRatings ratings = {{"m1", {"m1", 4.5, "", 1}}, {"unused", {"unused", 1, "x", 1}}};
  const auto rows = leaderboard({first, second, third}, ratings);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].model, "m2");
  EXPECT_FALSE(rows[0].user_rating);
  const auto& m1 = rows[1];
  EXPECT_EQ(m1.model, "m1");
  EXPECT_EQ(m1.runs, 2U);
  EXPECT_EQ(m1.total_tasks, 4U);
  EXPECT_DOUBLE_EQ(m1.avg_pass_rate, 0.75);
  EXPECT_EQ(m1.best_pass_rate, 1.0);
  EXPECT_EQ(m1.worst_pass_rate, 0.5);
  EXPECT_DOUBLE_EQ(m1.avg_duration_ms, 75);
  EXPECT_DOUBLE_EQ(m1.avg_iterations, 2);
  EXPECT_DOUBLE_EQ(m1.total_cost, 0.9);
  EXPECT_DOUBLE_EQ(m1.avg_cost_per_task, 0.225);
  EXPECT_EQ(m1.avg_review_score, 6.0);
  EXPECT_EQ(m1.unscored_reviews, 3U);
  EXPECT_EQ(m1.user_rating, 4.5);
  EXPECT_EQ(m1.user_notes, "");
  EXPECT_EQ(rows[2].model, "idle");
  EXPECT_EQ(rows[2].runs, 0U);
  EXPECT_EQ(rows[2].avg_pass_rate, 0);
  EXPECT_EQ(rows[2].total_tasks, 0U);
  EXPECT_EQ(rows[2].avg_cost_per_task, 0);
  EXPECT_EQ(json::parse(records::to_text(rows[2]))["avgReviewScore"], nullptr);
  EXPECT_TRUE(leaderboard({}, ratings).empty());
}

class SavedRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) old_home_ = home;
    root_ = fs::temp_directory_path() / ("swarm-saved-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    ::setenv("HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    if (old_home_) ::setenv("HOME", old_home_->c_str(), 1);
    fs::remove_all(root_);
  }
  void put(const std::string& folder, const std::string& text) {
    fs::create_directories(runs() / folder);
    std::ofstream(runs() / folder / "results.json") << text;
  }
  fs::path runs() const { return root_ / ".kestruneapp" / "benchmarks"; }
  static std::string results(std::string id, std::uint64_t started, std::string model) {
    BenchmarkResults r;
    r.benchmark_id = std::move(id);
    r.started_at = started;
    r.completed_at = started + 10;
    r.total_duration_ms = 10;
    TeamMetrics m;
    m.team_id = "t";
    m.model = std::move(model);
    m.pass_rate = 0.5;
    r.teams = {m};
    return records::to_pretty_text(r);
  }
  fs::path root_;
  std::optional<std::string> old_home_;
};

TEST_F(SavedRuns, ListingsSkipWhatIsNotASavedRun) {
  EXPECT_TRUE(load_results().value().empty());
  EXPECT_TRUE(saved_runs().value().empty());
  put("old", results("old", 100, "m1"));
  put("renamed", results("inside-id", 300, "m2"));
  put("broken", "{not json");
  put("empty", "{}");
  put("lenient", R"({"benchmarkId":"len","startedAt":5.0,"mode":"Other","teams":[1,2],"totalTasks":-3})");
  fs::create_directories(runs() / "no-results");
  std::ofstream(runs() / "plain-file") << "x";
  fs::create_directory_symlink(runs() / "old", runs() / "link");

  const auto summaries = load_results().value();
  ASSERT_EQ(summaries.size(), 2U);
  EXPECT_EQ(summaries[0].id, "inside-id");
  EXPECT_EQ(summaries[1].id, "old");
  EXPECT_EQ(summaries[1].mode, "competitive");
  EXPECT_EQ(json::parse(records::to_text(summaries[1]))["reviewModel"], nullptr);

  const auto saved = saved_runs().value();
  ASSERT_EQ(saved.size(), 4U);
  EXPECT_EQ(saved[0].id, "inside-id");
  EXPECT_EQ(saved[1].id, "old");
  // "{}" and the lenient file come last (start time 0), in listing order; 5.0 and -3 read as 0.
  for (const auto* info : {&saved[2], &saved[3]}) {
    if (info->id == "len") {
      EXPECT_EQ(info->mode, "Other");
      EXPECT_EQ(info->team_count, 2U);
      EXPECT_EQ(info->total_tasks, 0U);
    } else {
      EXPECT_EQ(info->id, "");
      EXPECT_EQ(info->mode, "competitive");
      EXPECT_EQ(info->team_count, 0U);
    }
    EXPECT_EQ(info->started_at, 0U);
  }
}

TEST_F(SavedRuns, LoadSaveAndDelete) {
  EXPECT_TRUE(load_saved_run("nope").error().starts_with("Failed to read results.json: "));
  for (std::string_view bad : {"..", "a/b", "/etc", ""}) {
    EXPECT_TRUE(load_saved_run(bad).error().starts_with("Invalid run id")) << bad;
    EXPECT_TRUE(delete_saved_run(bad).error().starts_with("Invalid run id")) << bad;
  }
  put("bad-mode", R"({"benchmarkId":"x","mode":"Competitive"})");
  EXPECT_TRUE(load_saved_run("bad-mode").error().starts_with("Failed to parse results.json: "));

  BenchmarkResults r;
  r.benchmark_id = "saved";
  r.teams.push_back({});
  ASSERT_TRUE(save_results(r));
  std::ifstream in(runs() / "saved" / "results.json");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(text.starts_with("{\n  \"benchmarkId\": \"saved\",")) << text;
  EXPECT_FALSE(text.ends_with("\n"));
  EXPECT_EQ(load_saved_run("saved").value().teams.size(), 1U);

  ASSERT_TRUE(delete_saved_run("saved"));
  EXPECT_FALSE(fs::exists(runs() / "saved"));
  EXPECT_TRUE(delete_saved_run("saved"));
}

}  // namespace
}  // namespace kestrune::commands::swarm_bench
