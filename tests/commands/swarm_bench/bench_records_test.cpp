// The run's records in both forms, the event payloads, the registry and the workers' helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/swarm_bench/bench_events.h"
#include "commands/swarm_bench/bench_records.h"
#include "commands/swarm_bench/bench_registry.h"

namespace kestrune::commands::swarm_bench {
namespace {

using nlohmann::json;

const json kConfig = json::parse(R"({"teams":[{"id":"a","name":"A","model":"m","concurrency":2,"color":"#f00"}],
  "maxRetries":1,"maxIterations":5,"maxTokens":1000,"shuffleTasks":false,"mode":"competitive"})");

std::string decode_error(const json& value) {
  auto decoded = records::from_json<BenchmarkConfig>(value);
  return decoded ? std::string("decoded") : decoded.error();
}

BenchmarkRun run_of(std::string id, BenchmarkStatus status) {
  BenchmarkRun run;
  run.id = std::move(id);
  run.status = status;
  return run;
}

TeamState team_of(std::string id) {
  TeamState team;
  team.id = std::move(id);
  return team;
}

TEST(BenchRecords, ConfigDecodingAndItsRefusals) {
  auto config = records::from_json<BenchmarkConfig>(kConfig);
  ASSERT_TRUE(config) << config.error();
  EXPECT_FALSE(config->id);
  EXPECT_EQ(config->teams.at(0).concurrency, records::usize{2});
  // No id writes null; the absent optional lists are left out.
  EXPECT_EQ(records::to_text(*config),
            R"({"id":null,"teams":[{"id":"a","name":"A","model":"m","concurrency":2,"color":"#f00"}],)"
            R"("maxRetries":1,"maxIterations":5,"maxTokens":1000,"shuffleTasks":false,"mode":"competitive"})");

  // The array form holds the optional values' elements, null for none.
  auto array = records::from_text<BenchmarkConfig>(
      R"([null,[["a","A","m",1,"c"]],1,2,3,true,"comparison",null,null,null])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->mode, BenchmarkMode::comparison);
  EXPECT_FALSE(array->task_ids);
  auto without_optionals = records::from_text<BenchmarkConfig>(
      R"([null,[["a","A","m",1,"c"]],1,2,3,true,"comparison"])");
  ASSERT_FALSE(without_optionals);
  EXPECT_EQ(without_optionals.error().substr(0, without_optionals.error().find(" at line")),
            "invalid length 7, expected struct BenchmarkConfig with 11 elements");
  auto full_array = records::from_text<BenchmarkConfig>(
      R"(["r",[],1,2,3,true,"comparison","judge",["systems"],["trie"]])");
  ASSERT_TRUE(full_array) << full_array.error();
  EXPECT_EQ(full_array->task_filter->at(0), TaskCategory::systems);

  json single = kConfig;
  single["mode"] = json::parse(R"({"comparison":null})");
  ASSERT_TRUE(records::from_json<BenchmarkConfig>(single));

  struct Case {
    std::string name;
    std::function<void(json&)> change;
    std::string expected;  // a part of the error
  };
  const std::vector<Case> cases = {
      {"missing retries and tokens", [](json& j) { j.erase("maxRetries"); j.erase("maxTokens"); }, "`maxRetries`"},
      {"teams checked first", [](json& j) { j.erase("teams"); j.erase("mode"); }, "`teams`"},
      {"shuffle before mode", [](json& j) { j.erase("shuffleTasks"); j.erase("mode"); }, "`shuffleTasks`"},
      {"tokens above u32", [](json& j) { j["maxTokens"] = 4294967296ULL; }, "4294967296"},
      {"negative retries", [](json& j) { j["maxRetries"] = -1; }, "-1"},
      {"mode capitalised", [](json& j) { j["mode"] = "Competitive"; }, "`competitive`"},
      {"mode map of two", [](json& j) { j["mode"] = json::parse(R"({"competitive":null,"comparison":null})"); },
       "map with a single key"},
      {"unknown category", [](json& j) { j["taskFilter"] = json::array({"graphs"}); }, "`data-structures`"},
  };
  for (const Case& c : cases) {
    json value = kConfig;
    c.change(value);
    EXPECT_NE(decode_error(value).find(c.expected), std::string::npos) << c.name << ": " << decode_error(value);
  }
  auto short_array = records::from_text<BenchmarkConfig>(R"([null,[]])");
  ASSERT_FALSE(short_array);
  EXPECT_NE(short_array.error().find("struct BenchmarkConfig with"), std::string::npos) << short_array.error();
}

TEST(BenchRecords, ResultsFileFormsAndNumbers) {
  EXPECT_FALSE(records::from_text<BenchmarkResults>("{}"));
  TeamMetrics metrics;
  metrics.team_id = "a";
  metrics.team_name = "A";
  metrics.model = "m";
  metrics.pass_rate = 1.0;
  metrics.total_cost = std::numeric_limits<double>::quiet_NaN();
  metrics.tasks_by_category["systems"] = {1, 2};
  metrics.timeline.push_back({5, 1, 0});
  BenchmarkResults results;
  results.benchmark_id = "run";
  results.teams = {metrics};
  const std::string compact = records::to_text(results);
  EXPECT_EQ(compact.find("reviews"), std::string::npos);
  EXPECT_EQ(compact.find("reviewModel"), std::string::npos);
  EXPECT_NE(compact.find(R"("passRate":1.0,)"), std::string::npos) << compact;
  EXPECT_NE(compact.find(R"("totalCost":null,)"), std::string::npos) << compact;

  const std::string pretty = records::to_pretty_text(results);
  EXPECT_TRUE(pretty.starts_with("{\n  \"benchmarkId\": \"run\",\n  \"mode\": \"competitive\",\n")) << pretty;
  EXPECT_NE(pretty.find("\"tasksByDifficulty\": {},"), std::string::npos) << pretty;
  EXPECT_FALSE(pretty.ends_with("\n"));

  // Read back, null for the cost counts as no number: the file keeps a finite copy only.
  metrics.total_cost = 0.5;
  results.teams = {metrics};
  results.reviews = std::vector<TaskReview>{{"t", "a", 7.5, "ok", 0.01}};
  auto read = records::from_text<BenchmarkResults>(records::to_pretty_text(results));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->teams.at(0).tasks_by_category.at("systems").total.value, 2U);
  EXPECT_EQ(read->reviews->at(0).score, 7.5);
  auto null_judge = json::parse(records::to_text(results));
  null_judge["reviewModel"] = nullptr;
  ASSERT_TRUE(records::from_json<BenchmarkResults>(null_judge));
  auto bad_mode = null_judge;
  bad_mode["mode"] = "Competitive";
  EXPECT_FALSE(records::from_json<BenchmarkResults>(bad_mode));
  auto short_metrics = records::from_text<TeamMetrics>(R"(["a","A","m",1.0])");
  ASSERT_FALSE(short_metrics);
  EXPECT_NE(short_metrics.error().find("struct TeamMetrics with 20 elements"), std::string::npos)
      << short_metrics.error();

  ModelRatings ratings{{"m", {"m", 4.5, "good", 12}}};
  auto ratings_read = records::from_text<ModelRatings>(records::to_pretty_text(ratings));
  ASSERT_TRUE(ratings_read);
  EXPECT_EQ(ratings_read->at("m").notes, "good");
  EXPECT_FALSE(records::from_text<ModelRatings>(R"({"m":{"model":"m","rating":1}})"));
}

TEST(BenchEvents, PayloadsKeysAndOrder) {
  const auto text = [](const SwarmBenchEvent& event) { return shell::payload_text(event); };
  BenchmarkRun run = run_of("r", BenchmarkStatus::running);
  run.started_at = 3;
  const std::string started = text(benchmark_started_event(run));
  EXPECT_TRUE(started.starts_with(R"({"type":"benchmark_started","benchmark":{"id":"r","config":{"id":null,)"));
  EXPECT_EQ(started.find("completedAt"), std::string::npos);
  EXPECT_NE(started.find(R"("status":"running","teams":[],"taskBank":[],"startedAt":3,"totalTasks":0,)"),
            std::string::npos)
      << started;
  EXPECT_EQ(text(benchmark_cancelled_event("r")), R"({"type":"benchmark_cancelled","benchmarkId":"r"})");
  EXPECT_EQ(text(task_stolen_event("r", "t", "a", "b")),
            R"({"type":"task_stolen","benchmarkId":"r","taskId":"t","fromTeamId":"a","byTeamId":"b"})");
  EXPECT_EQ(text(task_started_event("r", "t", "a", 1, 2, true)),
            R"({"type":"task_started","benchmarkId":"r","taskId":"t","teamId":"a","workerId":1,"attemptNumber":2,)"
            R"("wasStolen":true})");
  EXPECT_EQ(text(task_activity_event("r", "t", "a", BenchActivity{9, "text", std::nullopt, "hi"})),
            R"({"type":"task_activity","benchmarkId":"r","taskId":"t","teamId":"a","entry":{"timestamp":9,)"
            R"("type":"text","summary":"hi"}})");
  TaskAttempt attempt;
  attempt.task_id = "t";
  attempt.team_id = "a";
  attempt.status = AttemptStatus::passed;
  attempt.cost = 2;
  EXPECT_EQ(text(task_passed_event("r", "t", "a", attempt)),
            R"({"type":"task_passed","benchmarkId":"r","taskId":"t","teamId":"a","attempt":{"taskId":"t",)"
            R"("teamId":"a","workerId":0,"attemptNumber":0,"status":"passed","wasStolen":false,"cost":2.0,)"
            R"("inputTokens":0,"outputTokens":0,"iterations":0,"agentLog":[]}})");
  EXPECT_TRUE(text(task_failed_event("r", "t", "a", attempt)).starts_with(R"({"type":"task_failed",)"));
  EXPECT_EQ(text(task_returned_event("r", "t", "a", "tests failed")),
            R"({"type":"task_returned","benchmarkId":"r","taskId":"t","teamId":"a","reason":"tests failed"})");
  EXPECT_EQ(text(task_queued_event("r", "t", "a")), R"({"type":"task_queued","benchmarkId":"r","taskId":"t","teamId":"a"})");
  EXPECT_EQ(text(task_review_event("r", {"t", "a", 8, "s", 0.5})),
            R"({"type":"task_review","benchmarkId":"r","review":{"taskId":"t","teamId":"a","score":8.0,)"
            R"("summary":"s","reviewCost":0.5}})");
  EXPECT_TRUE(text(team_update_event("r", team_of("a")))
                  .starts_with(R"({"type":"team_update","benchmarkId":"r","team":{"id":"a","name":"",)"));
  EXPECT_TRUE(text(benchmark_completed_event(run)).starts_with(R"({"type":"benchmark_completed","benchmark":{"id":"r",)"));
  EXPECT_EQ(text(task_returned_event("r", "t", "a", "bad \"\x01\xff")),
            "{\"type\":\"task_returned\",\"benchmarkId\":\"r\",\"taskId\":\"t\",\"teamId\":\"a\","
            "\"reason\":\"bad \\\"\\u0001\xef\xbf\xbd\"}");
}

TEST(BenchRegistry, CancelOnlyARunningRun) {
  BenchRegistry registry;
  EXPECT_FALSE(registry.request_cancel());
  EXPECT_FALSE(registry.cancel_requested());
  for (BenchmarkStatus ended : {BenchmarkStatus::completed, BenchmarkStatus::cancelled}) {
    registry.start_run(run_of("r", ended));
    EXPECT_FALSE(registry.request_cancel());
    EXPECT_FALSE(registry.cancel_requested());
  }
  registry.add_review({"t", "a", 1, "s", 0});
  registry.start_run(run_of("r2", BenchmarkStatus::running));
  EXPECT_TRUE(registry.reviews_snapshot().empty());
  EXPECT_TRUE(registry.request_cancel());
  EXPECT_TRUE(registry.cancel_requested());
  EXPECT_TRUE(registry.update_run([](BenchmarkRun& run) { run.status = BenchmarkStatus::cancelled; }));
  // The ended run stays until the next start, which clears the flag.
  EXPECT_EQ(registry.current_run_snapshot()->status, BenchmarkStatus::cancelled);
  registry.start_run(run_of("r3", BenchmarkStatus::running));
  EXPECT_FALSE(registry.cancel_requested());
}

TEST(BenchRegistry, RecordTeamAttemptCountsIntoItsTeamOnly) {
  auto queues = WorkStealingQueues::create({"a", "b"}, [] { return 1; });
  queues->distribute_round_robin({"t0", "t1", "t2"});
  std::vector<TeamState> teams = {team_of("a"), team_of("b")};
  TaskAttempt attempt;
  attempt.cost = 0.25;
  attempt.input_tokens = 10;
  attempt.output_tokens = 4;
  record_team_attempt(teams, "a", attempt, false, *queues);
  attempt.duration_ms = 1500;
  record_team_attempt(teams, "a", attempt, true, *queues);
  EXPECT_EQ(teams[0].tasks_completed, 1U);
  EXPECT_EQ(teams[0].tasks_failed, 1U);
  EXPECT_DOUBLE_EQ(teams[0].total_cost, 0.5);
  EXPECT_EQ(teams[0].total_input_tokens, 20U);
  EXPECT_EQ(teams[0].total_output_tokens, 8U);
  EXPECT_EQ(teams[0].total_duration_ms, 1500U);
  EXPECT_EQ(teams[0].deque_size, 2U);
  const std::string before = records::to_text(teams);
  record_team_attempt(teams, "zzz", attempt, true, *queues);
  EXPECT_EQ(records::to_text(teams), before);
  EXPECT_EQ(teams[1].deque_size, 0U);
}

TEST(BenchRegistry, DescribeToolCall) {
  const std::string hundred(100, 'x');
  // "é" is two bytes: one starting at byte 59 would end past the cut, so it is left out.
  const std::string split = std::string(59, 'y') + "\xc3\xa9" + "tail";
  struct Case {
    std::string tool;
    json arguments;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"read_file", {{"path", "main.go"}}, "reading main.go"},
      {"write_file", {{"path", "a/b.go"}}, "writing a/b.go"},
      {"write_file", {{"path", 5}}, "writing "},
      {"read_file", json(), "reading "},
      {"execute_command", {{"command", "go test"}}, "running: go test"},
      {"execute_command", {{"command", hundred}}, "running: " + hundred.substr(0, 60)},
      {"execute_command", {{"command", split}}, "running: " + std::string(59, 'y')},
      {"list_files", {{"path", "x"}}, "list_files"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_tool_call(c.tool, c.arguments), c.expected) << c.tool;
}

}  // namespace
}  // namespace kestrune::commands::swarm_bench
