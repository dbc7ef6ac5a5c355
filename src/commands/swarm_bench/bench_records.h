/*
 * Holds the plain value records of a benchmark, from its settings through its live state to its
 * results, summaries and leaderboard. Each record is paired with a describe function that ties its
 * fields to JSON keys, so a field added to a struct stays out of the JSON until describe names it
 * too. BenchmarkConfig sets a run up, BenchmarkRun follows it through TeamState and TaskAttempt,
 * and BenchmarkResults keeps the figures as TeamMetrics and TaskReview. The records contain one
 * another by value: copying a run copies everything beneath it.
 */
#pragma once
// The records of a benchmark run: the same keys in the same order in command answers, event
// payloads (compact) and the files results.json and model-ratings.json (pretty). Optional
// values are either left out or written as null, as each declaration says.

#include <cstdint>
#include <string_view>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/swarm_bench/task_bank.h"
#include "records/records.h"

namespace kestrune::commands::swarm_bench {

enum class BenchmarkMode { competitive, comparison };
inline auto describe(records::For<BenchmarkMode> e) {
  // These texts end up in saved results through BenchmarkResults::mode, so a renamed one would no
  // longer match the files already written.
  return e.named("BenchmarkMode", {{BenchmarkMode::competitive, "competitive"},
                                   {BenchmarkMode::comparison, "comparison"}});
}

// A new BenchmarkRun starts as idle. Completed and cancelled are separate ends, just as they have
// separate events.
enum class BenchmarkStatus { idle, configuring, running, completed, cancelled };
inline auto describe(records::For<BenchmarkStatus> e) {
  return e.named("BenchmarkStatus", {{BenchmarkStatus::idle, "idle"},
                                     {BenchmarkStatus::configuring, "configuring"},
                                     {BenchmarkStatus::running, "running"},
                                     {BenchmarkStatus::completed, "completed"},
                                     {BenchmarkStatus::cancelled, "cancelled"}});
}

// Passed and failed are the two outcomes. A task handed back has no value here; the TaskReturned
// event reports it with a reason instead.
enum class AttemptStatus { queued, running, passed, failed };
inline auto describe(records::For<AttemptStatus> e) {
  return e.named("AttemptStatus", {{AttemptStatus::queued, "queued"},
                                   {AttemptStatus::running, "running"},
                                   {AttemptStatus::passed, "passed"},
                                   {AttemptStatus::failed, "failed"}});
}

// A team as the user sets it up: one model and the number of its concurrent workers. TeamState
// repeats these five fields, so a page can draw a team without looking into the configuration.
struct TeamConfig {
  std::string id;
  std::string name;
  std::string model;
  records::usize concurrency = 0;
  std::string color;
};
inline auto describe(records::For<TeamConfig> r) {
  return r.record("TeamConfig", r.required("id", &TeamConfig::id), r.required("name", &TeamConfig::name),
                  r.required("model", &TeamConfig::model), r.required("concurrency", &TeamConfig::concurrency),
                  r.required("color", &TeamConfig::color));
}

// The settings a run starts from. BenchmarkRun keeps them whole in its config, so the choices stay
// readable beside the live state.
struct BenchmarkConfig {
  std::optional<std::string> id;  // none: the driver makes one
  std::vector<TeamConfig> teams;
  // Counts retries, not attempts: with 2, a task can be tried three times, the first try included.
  records::usize max_retries = 0;
  records::usize max_iterations = 0;
  std::uint32_t max_tokens = 0;
  bool shuffle_tasks = false;
  BenchmarkMode mode = BenchmarkMode::competitive;
  // Names the model that judges the attempts; competitive mode has no reviews.
  std::optional<std::string> review_model;
  // An empty list counts as none.
  std::optional<std::vector<TaskCategory>> task_filter;
  std::optional<std::vector<std::string>> task_ids;
  // The user's confirmation that the models' commands may run unconfined (no bubblewrap).
  std::optional<bool> allow_unconfined;
};
inline auto describe(records::For<BenchmarkConfig> r) {
  // The optional keys are declared in three ways: id with optional, reviewModel, taskFilter and
  // taskIds with optional_omitted, and allowUnconfined with omitted. The choice is part of the
  // JSON format, so keep it when keys are moved or added.
  return r.record("BenchmarkConfig", r.optional("id", &BenchmarkConfig::id),
                  r.required("teams", &BenchmarkConfig::teams),
                  r.required("maxRetries", &BenchmarkConfig::max_retries),
                  r.required("maxIterations", &BenchmarkConfig::max_iterations),
                  r.required("maxTokens", &BenchmarkConfig::max_tokens),
                  r.required("shuffleTasks", &BenchmarkConfig::shuffle_tasks),
                  r.required("mode", &BenchmarkConfig::mode),
                  r.optional_omitted("reviewModel", &BenchmarkConfig::review_model),
                  r.optional_omitted("taskFilter", &BenchmarkConfig::task_filter),
                  r.optional_omitted("taskIds", &BenchmarkConfig::task_ids),
                  r.omitted("allowUnconfined", &BenchmarkConfig::allow_unconfined));
}

// One entry of an attempt's log. It is sent by itself in a TaskActivity event and also kept in
// TaskAttempt::agent_log.
struct BenchActivity {
  std::uint64_t timestamp = 0;
  // A plain string, not an enum, so the compiler does not catch a misspelt kind.
  std::string type;  // "text", "tool_call" or "tool_result"
  std::optional<std::string> tool;
  std::string summary;
};
inline auto describe(records::For<BenchActivity> r) {
  // Without a tool the key is left out rather than written as null, so a reader must test for its
  // presence.
  return r.record("BenchActivity", r.required("timestamp", &BenchActivity::timestamp),
                  r.required("type", &BenchActivity::type), r.omitted("tool", &BenchActivity::tool),
                  r.required("summary", &BenchActivity::summary));
}

// One try of one team at one task, used both while it runs and after it has ended. A task can have
// several, told apart by attempt_number, and in a run with several teams the task id alone does
// not identify an attempt.
struct TaskAttempt {
  std::string task_id;
  std::string team_id;
  std::uint64_t worker_id = 0;
  std::uint64_t attempt_number = 0;
  // Starts as running, not queued: a record that nobody updates looks like work in progress, so
  // the outcome must be set before the attempt is reported as ended.
  AttemptStatus status = AttemptStatus::running;
  bool was_stolen = false;
  // Names the team that lost the task. The flag above is always written, while this key is left
  // out when there is no such team.
  std::optional<std::string> stolen_from;
  // The three times are optional so that "not known yet" stays distinct from 0; while unset, their
  // keys are absent.
  std::optional<std::uint64_t> started_at;
  std::optional<std::uint64_t> completed_at;
  std::optional<std::uint64_t> duration_ms;
  double cost = 0;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t iterations = 0;
  std::optional<std::string> error;
  // Every copy of an attempt takes the whole log along, so the TaskPassed and TaskFailed events
  // and the lists in TeamState grow with it.
  std::vector<BenchActivity> agent_log;
};
inline auto describe(records::For<TaskAttempt> r) {
  return r.record("TaskAttempt", r.required("taskId", &TaskAttempt::task_id),
                  r.required("teamId", &TaskAttempt::team_id), r.required("workerId", &TaskAttempt::worker_id),
                  r.required("attemptNumber", &TaskAttempt::attempt_number),
                  r.required("status", &TaskAttempt::status), r.required("wasStolen", &TaskAttempt::was_stolen),
                  r.omitted("stolenFrom", &TaskAttempt::stolen_from), r.omitted("startedAt", &TaskAttempt::started_at),
                  r.omitted("completedAt", &TaskAttempt::completed_at),
                  r.omitted("durationMs", &TaskAttempt::duration_ms), r.required("cost", &TaskAttempt::cost),
                  r.required("inputTokens", &TaskAttempt::input_tokens),
                  r.required("outputTokens", &TaskAttempt::output_tokens),
                  r.required("iterations", &TaskAttempt::iterations), r.omitted("error", &TaskAttempt::error),
                  r.required("agentLog", &TaskAttempt::agent_log));
}

// The live standing of one team: its settings, its running totals and its attempts. TeamUpdate
// sends it whole, so the totals and lists should agree at the moment it is copied.
struct TeamState {
  std::string id;
  std::string name;
  std::string model;
  std::string color;
  std::uint64_t concurrency = 0;
  std::uint64_t tasks_completed = 0;
  std::uint64_t tasks_failed = 0;
  // The two counters are the two sides of one theft: when team B takes two tasks from team A, A's
  // tasks_stolen and B's tasks_stolen_by each go up by 2.
  std::uint64_t tasks_stolen = 0;     // taken from this team's queue by others
  std::uint64_t tasks_stolen_by = 0;  // taken by this team from others
  double total_cost = 0;
  std::uint64_t total_input_tokens = 0;
  std::uint64_t total_output_tokens = 0;
  std::uint64_t total_duration_ms = 0;
  // Attempts still under way; one that ends belongs in completed_tasks, which holds failed
  // attempts as well as passed ones, each with its own status.
  std::vector<TaskAttempt> current_tasks;
  std::vector<TaskAttempt> completed_tasks;
  // Only the length of the team's queue is shown; the ids of the waiting tasks are not part of
  // this record.
  std::uint64_t deque_size = 0;
};
inline auto describe(records::For<TeamState> r) {
  return r.record(
      "TeamState", r.required("id", &TeamState::id), r.required("name", &TeamState::name),
      r.required("model", &TeamState::model), r.required("color", &TeamState::color),
      r.required("concurrency", &TeamState::concurrency), r.required("tasksCompleted", &TeamState::tasks_completed),
      r.required("tasksFailed", &TeamState::tasks_failed), r.required("tasksStolen", &TeamState::tasks_stolen),
      r.required("tasksStolenBy", &TeamState::tasks_stolen_by), r.required("totalCost", &TeamState::total_cost),
      r.required("totalInputTokens", &TeamState::total_input_tokens),
      r.required("totalOutputTokens", &TeamState::total_output_tokens),
      r.required("totalDurationMs", &TeamState::total_duration_ms),
      r.required("currentTasks", &TeamState::current_tasks), r.required("completedTasks", &TeamState::completed_tasks),
      r.required("dequeSize", &TeamState::deque_size));
}

// The complete state of a run, sent whole when it starts and when it completes. It includes the
// task bank, so it is far larger than the events in between.
struct BenchmarkRun {
  std::string id;
  BenchmarkConfig config;
  // The mode also stands in config, and both are written; whoever sets one must keep the other
  // equal.
  BenchmarkMode mode = BenchmarkMode::competitive;
  BenchmarkStatus status = BenchmarkStatus::idle;
  std::vector<TeamState> teams;
  std::vector<BenchTask> task_bank;
  // Both times are none until known and their keys are then left out, whereas BenchmarkResults has
  // plain numbers and so needs both.
  std::optional<std::uint64_t> started_at;
  std::optional<std::uint64_t> completed_at;
  std::uint64_t total_tasks = 0;
  std::uint64_t resolved_tasks = 0;
};
inline auto describe(records::For<BenchmarkRun> r) {
  return r.record("BenchmarkRun", r.required("id", &BenchmarkRun::id), r.required("config", &BenchmarkRun::config),
                  r.required("mode", &BenchmarkRun::mode), r.required("status", &BenchmarkRun::status),
                  r.required("teams", &BenchmarkRun::teams), r.required("taskBank", &BenchmarkRun::task_bank),
                  r.omitted("startedAt", &BenchmarkRun::started_at),
                  r.omitted("completedAt", &BenchmarkRun::completed_at),
                  r.required("totalTasks", &BenchmarkRun::total_tasks),
                  r.required("resolvedTasks", &BenchmarkRun::resolved_tasks));
}

// The summary of a review whose judge answered no verdict; its score is 0.
inline constexpr std::string_view kReviewParseError = "Review parse error";

// The judge's verdict on one team's work at one task. In comparison mode several teams do the same
// task, so task and team ids are needed together to match a review to its attempt.
struct TaskReview {
  std::string task_id;
  std::string team_id;
  // A 0 does not tell by itself whether the work was judged worthless or the judge gave no
  // verdict; compare summary with kReviewParseError before taking it into a mean.
  double score = 0;
  std::string summary;
  // Kept apart from the attempt's cost, so judging does not make a team look more expensive.
  double review_cost = 0;
};
inline auto describe(records::For<TaskReview> r) {
  return r.record("TaskReview", r.required("taskId", &TaskReview::task_id), r.required("teamId", &TaskReview::team_id),
                  r.required("score", &TaskReview::score), r.required("summary", &TaskReview::summary),
                  r.required("reviewCost", &TaskReview::review_cost));
}

// Serves the difficulties as well as the categories in TeamMetrics. It has no failed count: with
// passed 3 and total 5, the other 2 are the difference.
struct CategoryStat {
  records::usize passed = 0;
  records::usize total = 0;
};
inline auto describe(records::For<CategoryStat> r) {
  return r.record("CategoryStat", r.required("passed", &CategoryStat::passed),
                  r.required("total", &CategoryStat::total));
}

// A point on a team's progress curve. The counts are running totals, not steps: a pass, a fail and
// a pass give 1/0, 1/1 and 2/1.
struct TimelineEntry {
  std::uint64_t timestamp = 0;
  records::usize passed_so_far = 0;
  records::usize failed_so_far = 0;
};
inline auto describe(records::For<TimelineEntry> r) {
  return r.record("TimelineEntry", r.required("timestamp", &TimelineEntry::timestamp),
                  r.required("passedSoFar", &TimelineEntry::passed_so_far),
                  r.required("failedSoFar", &TimelineEntry::failed_so_far));
}

// The final figures of one team, as stored in the results. Unlike TeamState it holds no attempts
// or logs, so whatever is wanted later must be worked out before those are dropped.
struct TeamMetrics {
  std::string team_id;
  std::string team_name;
  std::string model;
  double pass_rate = 0;
  std::uint64_t total_passed = 0;
  std::uint64_t total_failed = 0;
  std::uint64_t total_attempts = 0;
  std::uint64_t total_stolen = 0;
  std::uint64_t total_stolen_from = 0;
  // The durations are doubles because a mean or median can fall between whole milliseconds: 100
  // and 201 give 150.5.
  double avg_duration_ms = 0;
  double median_duration_ms = 0;
  double p95_duration_ms = 0;
  double total_cost = 0;
  double avg_cost_per_task = 0;
  std::uint64_t total_input_tokens = 0;
  std::uint64_t total_output_tokens = 0;
  double avg_iterations_per_task = 0;
  // Keyed by the TaskCategory and TaskDifficulty texts.
  std::map<std::string, CategoryStat> tasks_by_category;
  // std::map sorts by key text, so the written order does not depend on the order in which tasks
  // finished; it is alphabetical, not from easy to hard.
  std::map<std::string, CategoryStat> tasks_by_difficulty;
  std::vector<TimelineEntry> timeline;
};
inline auto describe(records::For<TeamMetrics> r) {
  return r.record(
      "TeamMetrics", r.required("teamId", &TeamMetrics::team_id), r.required("teamName", &TeamMetrics::team_name),
      r.required("model", &TeamMetrics::model), r.required("passRate", &TeamMetrics::pass_rate),
      r.required("totalPassed", &TeamMetrics::total_passed), r.required("totalFailed", &TeamMetrics::total_failed),
      r.required("totalAttempts", &TeamMetrics::total_attempts), r.required("totalStolen", &TeamMetrics::total_stolen),
      r.required("totalStolenFrom", &TeamMetrics::total_stolen_from),
      r.required("avgDurationMs", &TeamMetrics::avg_duration_ms),
      r.required("medianDurationMs", &TeamMetrics::median_duration_ms),
      r.required("p95DurationMs", &TeamMetrics::p95_duration_ms), r.required("totalCost", &TeamMetrics::total_cost),
      r.required("avgCostPerTask", &TeamMetrics::avg_cost_per_task),
      r.required("totalInputTokens", &TeamMetrics::total_input_tokens),
      r.required("totalOutputTokens", &TeamMetrics::total_output_tokens),
      r.required("avgIterationsPerTask", &TeamMetrics::avg_iterations_per_task),
      r.required("tasksByCategory", &TeamMetrics::tasks_by_category),
      r.required("tasksByDifficulty", &TeamMetrics::tasks_by_difficulty),
      r.required("timeline", &TeamMetrics::timeline));
}

// What remains of a finished run on disk. The configuration, task bank and attempts are not in it,
// so a saved run can be compared and summed up but not replayed from this record.
struct BenchmarkResults {
  std::string benchmark_id;
  BenchmarkMode mode = BenchmarkMode::competitive;
  std::optional<std::string> review_model;
  std::uint64_t started_at = 0;
  std::uint64_t completed_at = 0;
  std::uint64_t total_duration_ms = 0;
  std::uint64_t total_tasks = 0;
  std::vector<TeamMetrics> teams;
  // None for a run without reviews (always so in competitive mode): the key is left out.
  std::optional<std::vector<TaskReview>> reviews;
};
inline auto describe(records::For<BenchmarkResults> r) {
  // reviewModel and reviews are both left out when none, so a file without reviews simply lacks
  // these keys.
  return r.record("BenchmarkResults", r.required("benchmarkId", &BenchmarkResults::benchmark_id),
                  r.required("mode", &BenchmarkResults::mode),
                  r.omitted("reviewModel", &BenchmarkResults::review_model),
                  r.required("startedAt", &BenchmarkResults::started_at),
                  r.required("completedAt", &BenchmarkResults::completed_at),
                  r.required("totalDurationMs", &BenchmarkResults::total_duration_ms),
                  r.required("totalTasks", &BenchmarkResults::total_tasks),
                  r.required("teams", &BenchmarkResults::teams), r.omitted("reviews", &BenchmarkResults::reviews));
}

// A shorter form of TeamMetrics for lists of runs, with the reviews folded into one mean. Some
// names differ: avg_iterations here is avg_iterations_per_task there.
struct TeamRunSummary {
  std::string team_id;
  std::string team_name;
  std::string model;
  double pass_rate = 0;
  std::uint64_t total_passed = 0;
  std::uint64_t total_failed = 0;
  double total_cost = 0;
  double avg_duration_ms = 0;
  double avg_iterations = 0;
  // Scores of 8 and 6 beside one parse error give a mean of 7 and one unscored review; counting
  // the error's 0 would pull the mean down to about 4.7. With no scored review the mean is none,
  // not 0.
  std::optional<double> avg_review_score;  // over the reviews that gave a score
  // Reviews whose judge answered no verdict ("Review parse error"): no score, left out of the mean.
  std::uint64_t unscored_reviews = 0;
};
inline auto describe(records::For<TeamRunSummary> r) {
  return r.record("TeamRunSummary", r.required("teamId", &TeamRunSummary::team_id),
                  r.required("teamName", &TeamRunSummary::team_name), r.required("model", &TeamRunSummary::model),
                  r.required("passRate", &TeamRunSummary::pass_rate),
                  r.required("totalPassed", &TeamRunSummary::total_passed),
                  r.required("totalFailed", &TeamRunSummary::total_failed),
                  r.required("totalCost", &TeamRunSummary::total_cost),
                  r.required("avgDurationMs", &TeamRunSummary::avg_duration_ms),
                  r.required("avgIterations", &TeamRunSummary::avg_iterations),
                  r.optional("avgReviewScore", &TeamRunSummary::avg_review_score),
                  r.defaulted("unscoredReviews", &TeamRunSummary::unscored_reviews));
}

// One past run with its teams in short form. The mode is text here rather than the enum, so
// comparisons must use the exact words.
struct RunSummary {
  std::string id;
  std::uint64_t started_at = 0;
  std::uint64_t completed_at = 0;
  std::string mode;  // "competitive" or "comparison"
  std::optional<std::string> review_model;
  std::uint64_t total_tasks = 0;
  std::uint64_t total_duration_ms = 0;
  std::vector<TeamRunSummary> teams;
};
inline auto describe(records::For<RunSummary> r) {
  // reviewModel is declared with optional, so none is written as null, while BenchmarkResults
  // leaves the same key out.
  return r.record("RunSummary", r.required("id", &RunSummary::id), r.required("startedAt", &RunSummary::started_at),
                  r.required("completedAt", &RunSummary::completed_at), r.required("mode", &RunSummary::mode),
                  r.optional("reviewModel", &RunSummary::review_model),
                  r.required("totalTasks", &RunSummary::total_tasks),
                  r.required("totalDurationMs", &RunSummary::total_duration_ms),
                  r.required("teams", &RunSummary::teams));
}

// The least needed to list a saved run: the teams are only counted, so their figures have to come
// from RunSummary or the full results.
struct SavedRunInfo {
  std::string id;
  std::uint64_t started_at = 0;
  std::uint64_t completed_at = 0;
  std::string mode;
  std::uint64_t team_count = 0;
  std::uint64_t total_tasks = 0;
};
inline auto describe(records::For<SavedRunInfo> r) {
  return r.record("SavedRunInfo", r.required("id", &SavedRunInfo::id),
                  r.required("startedAt", &SavedRunInfo::started_at),
                  r.required("completedAt", &SavedRunInfo::completed_at), r.required("mode", &SavedRunInfo::mode),
                  r.required("teamCount", &SavedRunInfo::team_count),
                  r.required("totalTasks", &SavedRunInfo::total_tasks));
}

// One model's standing over all its runs, joined with the user's own opinion of it. The measured
// figures come from the runs; user_rating and user_notes match the fields of ModelRating.
struct ModelLeaderboardRow {
  std::string model;
  // Counts teams, not benchmarks: two teams with the same model in one benchmark add 2.
  std::uint64_t runs = 0;  // the model's teams that finished an attempt; the figures are theirs
  std::uint64_t total_tasks = 0;
  double avg_pass_rate = 0;
  double best_pass_rate = 0;
  double worst_pass_rate = 0;
  double avg_cost_per_task = 0;
  double avg_duration_ms = 0;
  double avg_iterations = 0;
  // None when no review gave a score, so an unreviewed model is not ranked as if it had scored 0.
  std::optional<double> avg_review_score;
  double total_cost = 0;
  // None means the user has not rated the model; a rating of 0 is a value of its own.
  std::optional<double> user_rating;
  std::optional<std::string> user_notes;
  std::uint64_t unscored_reviews = 0;  // over every run of the model
};
inline auto describe(records::For<ModelLeaderboardRow> r) {
  // The three optional values are written as null when none, so every row has the same keys and a
  // table can rely on them.
  return r.record(
      "ModelLeaderboardRow", r.required("model", &ModelLeaderboardRow::model),
      r.required("runs", &ModelLeaderboardRow::runs), r.required("totalTasks", &ModelLeaderboardRow::total_tasks),
      r.required("avgPassRate", &ModelLeaderboardRow::avg_pass_rate),
      r.required("bestPassRate", &ModelLeaderboardRow::best_pass_rate),
      r.required("worstPassRate", &ModelLeaderboardRow::worst_pass_rate),
      r.required("avgCostPerTask", &ModelLeaderboardRow::avg_cost_per_task),
      r.required("avgDurationMs", &ModelLeaderboardRow::avg_duration_ms),
      r.required("avgIterations", &ModelLeaderboardRow::avg_iterations),
      r.optional("avgReviewScore", &ModelLeaderboardRow::avg_review_score),
      r.required("totalCost", &ModelLeaderboardRow::total_cost),
      r.optional("userRating", &ModelLeaderboardRow::user_rating),
      r.optional("userNotes", &ModelLeaderboardRow::user_notes),
      r.defaulted("unscoredReviews", &ModelLeaderboardRow::unscored_reviews));
}

// The user's rating of one model, kept in its own file apart from the runs, so it does not depend
// on any one run's results.
struct ModelRating {
  // Repeats the key under which ModelRatings stores the entry; the two must stay equal, or a
  // lookup would return a rating labelled with another model.
  std::string model;
  double rating = 0;
  std::string notes;
  std::uint64_t updated_at = 0;
};
inline auto describe(records::For<ModelRating> r) {
  return r.record("ModelRating", r.required("model", &ModelRating::model), r.required("rating", &ModelRating::rating),
                  r.required("notes", &ModelRating::notes), r.required("updatedAt", &ModelRating::updated_at));
}

// model-ratings.json: model id → its rating, in no fixed order.
using ModelRatings = std::map<std::string, ModelRating>;

}  // namespace kestrune::commands::swarm_bench
