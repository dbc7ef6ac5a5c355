// The arena's records, texts and parsers, without git or the network.
#include <gtest/gtest.h>

#include "commands/worktree/agent_tools.h"
#include "base/uuid.h"
#include "commands/worktree/arena_create.h"
#include "commands/worktree/arena_keys.h"
#include "commands/worktree/arena_store.h"
#include "commands/worktree/review.h"
#include "commands/worktree/review_call.h"
#include "commands/worktree/runner.h"
#include "commands/worktree/verification.h"
#include "commands/worktree/worktree_events.h"

namespace kestrune::commands::worktree {
namespace {

using nlohmann::json;

constexpr std::string_view kAgentJson =
    R"({"id":"0a1b2c3d","label":"L","model":"grok-4","prompt":"p","status":"pending","worktreePath":"/w",)"
    R"("branchName":"b","cost":0,"filesChanged":0,"iterations":0)";

std::string arena_json(std::string_view extra, std::string_view agent_extra = "") {
  return std::string(R"({"id":"a","title":"t","mode":"race","status":"running","sourceRepo":"/r",)"
                     R"("sourceBranch":"main","agents":[)") +
         std::string(kAgentJson) + std::string(agent_extra) + R"(}],"totalCost":0,"maxDurationSecs":300,)" +
         R"("createdAt":"2026-03-01T00:00:05Z")" + std::string(extra) + "}";
}

TEST(ArenaRecords, DefaultsOmissionsAndRefusals) {
  auto plain = records::from_text<Arena>(arena_json(R"(,"config":{},"unknown":[1,2])"));
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_TRUE(plain->config);
  EXPECT_EQ(plain->config->max_iterations.value, 30U);
  EXPECT_EQ(plain->config->max_forced_continuations.value, 3U);
  EXPECT_FALSE(plain->config->review_model);
  EXPECT_TRUE(plain->config->enable_verification);
  EXPECT_TRUE(plain->config->enable_step_validation);
  EXPECT_FALSE(plain->reviews);
  const std::string written = records::to_text(*plain);
  EXPECT_EQ(written.find("unknown"), std::string::npos);
  EXPECT_EQ(written.find("reviews"), std::string::npos);
  EXPECT_NE(written.find(R"("config":{"maxIterations":30,"maxForcedContinuations":3,"enableVerification":true,)"
                         R"("enableStepValidation":true})"),
            std::string::npos);
  EXPECT_EQ(written.find("winnerAgentId"), std::string::npos);
  EXPECT_EQ(written.find("startedAt"), std::string::npos);

  auto verified_null = records::from_text<Arena>(arena_json("", R"(,"verificationPassed":null)"));
  ASSERT_TRUE(verified_null);
  EXPECT_FALSE(verified_null->agents[0].verification_passed);
  auto verified_false = records::from_text<Arena>(arena_json("", R"(,"verificationPassed":false)"));
  ASSERT_TRUE(verified_false);
  EXPECT_NE(records::to_text(*verified_false).find(R"("verificationPassed":false)"), std::string::npos);

  for (std::string_view bad : {R"(,"status":"done")", R"(,"id":"twice")"}) {
    EXPECT_FALSE(records::from_text<Arena>(arena_json(bad))) << bad;
  }
  EXPECT_FALSE(records::from_text<Arena>("{}"));
}

TEST(ArenaRecords, CreateRequestDefaultsAndRefusals) {
  const json base = {{"title", "t"},
                     {"mode", "race"},
                     {"sourceRepo", "/r"},
                     {"agents", {{{"label", "a"}, {"model", "m"}, {"prompt", "p"}}}}};
  auto request = records::from_json<CreateArenaRequest>(base);
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->max_duration_secs, 300U);
  auto with_nulls = base;
  with_nulls["maxIterations"] = nullptr;
  with_nulls["reviewModel"] = nullptr;
  ASSERT_TRUE(records::from_json<CreateArenaRequest>(with_nulls));
  struct Case {
    const char* key;
    json value;
  };
  for (const auto& [key, value] : std::vector<Case>{{"maxDurationSecs", nullptr},
                                                    {"mode", "Race"},
                                                    {"mode", "duel"},
                                                    {"agents", json::array({{{"label", "a"}, {"model", "m"}}})}}) {
    auto bad = base;
    bad[key] = value;
    auto decoded = records::from_json<CreateArenaRequest>(bad);
    EXPECT_FALSE(decoded) << key << "=" << value;
    if (!decoded && std::string(key) == "agents") { EXPECT_NE(decoded.error().find("prompt"), std::string::npos); }
  }
}

TEST(ArenaRecords, ActivityLogLinesAndEvents) {
  AgentActivity plain{"u", "ag", 12, AgentActivityType::tool_result, std::nullopt, "s", std::nullopt};
  EXPECT_EQ(records::to_text(plain), R"({"id":"u","agentId":"ag","timestamp":12,"type":"tool_result","summary":"s"})");
  const std::string good = records::to_text(plain);
  const std::string log = good + "\r\n" + R"({"id":"x","agentId":"ag","timestamp":1,"type":"tool-call","summary":"s"})" +
                          "\n\n" + R"({"id":"y","agentId":"ag","timestamp":1.5,"type":"error","summary":"s"})" + "\n" +
                          good + "\n" + good.substr(0, 20);
  EXPECT_EQ(store::parse_activity_log(log).size(), 2U);
  EXPECT_EQ(store::parse_activity_log(good).size(), 1U);  // a last line without its line feed

  const auto text = [](const WorktreeEvent& event) { return shell::payload_text(event); };
  EXPECT_EQ(text(agent_started_event("A", "g")), R"({"type":"agent_started","arenaId":"A","agentId":"g"})");
  EXPECT_EQ(text(agent_completed_event("A", "g", "", 0)), R"({"type":"agent_completed","arenaId":"A","agentId":"g",)"
                                                    R"("output":"","cost":0.0})");
  EXPECT_EQ(text(agent_verification_event("A", "g", 2, false, 0, 1, "o")),
            R"({"type":"agent_verification","arenaId":"A","agentId":"g","attempt":2,"passed":false,)"
            R"("testsPassed":0,"testsFailed":1,"output":"o"})");
  AgentReview review{"g", 7.5, "ok", {"a"}, {}, "grok-4", 0.25};
  EXPECT_EQ(text(agent_review_event("A", review)),
            R"({"type":"agent_review","arenaId":"A","review":{"agentId":"g","score":7.5,"summary":"ok",)"
            R"("strengths":["a"],"improvements":[],"reviewModel":"grok-4","reviewCost":0.25}})");
  EXPECT_EQ(text(arena_completed_event("A", 1.5)), R"({"type":"arena_completed","arenaId":"A","totalCost":1.5})");
  EXPECT_EQ(text(agent_verification_event("A", "g", 1, false, 0, 0, "", "no tests")),
            R"({"type":"agent_verification","arenaId":"A","agentId":"g","attempt":1,"passed":false,)"
            R"("testsPassed":0,"testsFailed":0,"output":"","notRun":"no tests"})");
  EXPECT_EQ(text(agent_text_event("A", "g", "a\"\n\xff")),
            "{\"type\":\"agent_text\",\"arenaId\":\"A\",\"agentId\":\"g\",\"text\":\"a\\\"\\n\xef\xbf\xbd\"}");
  EXPECT_EQ(text(agent_failed_event("A", "g", "boom")),
            R"({"type":"agent_failed","arenaId":"A","agentId":"g","error":"boom"})");
}

TEST(ArenaNames, LabelsSlugsRoutesAndTimes) {
  const std::pair<const char*, const char*> labels[] = {
      {"grok-4-1-fast-non-reasoning", "grok-fast"}, {"grok-4", "grok"},
      {"claude-sonnet-4-6", "claude-sonnet"},       {"claude-opus-4-5", "claude-opus"},
      {"gpt-5.2", "gpt-5.2"},                       {"gpt-4o-mini", "gpt-4o"},
      {"gpt", "gpt-x"},                             {"gemini-2.5-pro", "gemini-pro"},
      {"gemini-2.5-flash", "gemini-flash"},         {"deepseek-ai/deepseek-v3.2-maas", "deepseek-aid"},
      {"zai-org/glm-5-maas", "zai-orgglm-5"},
  };
  for (const auto& [model, label] : labels) EXPECT_EQ(model_label(model), label) << model;
  EXPECT_EQ(agent_slug("A/B test"), "a/b-test");
  EXPECT_EQ(agent_slug("Fast Coder"), "fast-coder");
  EXPECT_EQ(agent_slug("ÉCOLE Ünï"), "école-ünï");

  const std::pair<const char*, ReviewRoute> routes[] = {
      {"grok-4", ReviewRoute::Xai},          {"gpt-", ReviewRoute::OpenAi},
      {"gpt", ReviewRoute::Anthropic},       {"deepseek-ai/deepseek-v3.2-maas", ReviewRoute::Compatible},
      {"mistral-large", ReviewRoute::Compatible}, {"codestral-2", ReviewRoute::Compatible},
      {"zai-org/glm-5", ReviewRoute::Compatible}, {"deepseek-chat", ReviewRoute::DeepSeek},
      {"deepseek-reasoner", ReviewRoute::DeepSeek}, {"gemini-2.5-pro", ReviewRoute::Gemini},
      {"claude-sonnet-4-6", ReviewRoute::Anthropic},
  };
  for (const auto& [model, route] : routes) EXPECT_EQ(review_route(model), route) << model;

  EXPECT_EQ(iso8601_of(1772323205), "2026-03-01T00:00:05Z");
  EXPECT_EQ(iso8601_of(-5), "1970-01-01T00:00:00Z");
  EXPECT_EQ(now_iso8601().size(), 20U);
  const auto id = base::uuid_v4_text();
  EXPECT_EQ(id.size(), 36U);
  EXPECT_EQ(id[14], '4');
  for (std::string_view bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(is_single_name(bad)) << bad;
  EXPECT_TRUE(is_single_name(id));
}

TEST(ArenaReview, AnswersPatchesAndPrompt) {
  struct Case {
    std::string answer;
    double score;
    std::string summary;
    std::size_t strengths;
  };
  const std::vector<Case> cases = {
      {"```json\n{\"score\": 11, \"summary\": \"ok\"}\n```", 10.0, "ok", 0},
      {R"({"score": "8"})", 5.0, "No summary provided", 0},
      {R"({"score": 0, "strengths": ["a", 3, "b"]})", 1.0, "No summary provided", 2},
      {R"({"score": 7.5, "summary": "fine"})", 7.5, "fine", 0},
      {"[1,2]", 5.0, "No summary provided", 0},
  };
  for (const auto& c : cases) {
    auto review = parse_review_answer(c.answer, "ag", "m", 0.5);
    ASSERT_TRUE(review) << c.answer;
    EXPECT_EQ(review->score, c.score) << c.answer;
    EXPECT_EQ(review->summary, c.summary) << c.answer;
    EXPECT_EQ(review->strengths.size(), c.strengths) << c.answer;
    EXPECT_EQ(review->review_cost, 0.5);
  }
  auto broken = parse_review_answer("not json", "ag", "m", 0);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Failed to parse review JSON: ")) << broken.error();
  EXPECT_TRUE(broken.error().ends_with("\nRaw: not json"));

  const std::string exact(kReviewPatchLimit, 'x');
  EXPECT_EQ(review_patch(exact), exact);
  EXPECT_EQ(review_patch(exact + "y"), exact + "...\n(diff truncated at 15000 chars)");
  const std::string wide = std::string(kReviewPatchLimit - 1, 'x') + "é";
  EXPECT_EQ(review_patch(wide), std::string(kReviewPatchLimit - 1, 'x') + "...\n(diff truncated at 15000 chars)");
  const auto prompt = review_prompt("do\nit", "PATCH");
  EXPECT_TRUE(prompt.starts_with("You are a code reviewer. Review the following code changes made by an AI agent.\n\n"
                                 "## Task Given to the Agent\ndo\nit\n\n## Code Diff\n```diff\nPATCH\n```\n\n"));
  EXPECT_TRUE(prompt.ends_with(R"("improvements": ["<improvement 1>", ...]})"));
}

TEST(ArenaVerification, ParserTables) {
  struct Case {
    TestCounts (*parser)(std::string_view);
    std::string output;
    std::uint32_t passed;
    std::uint32_t failed;
    std::vector<std::string> failures;
  };
  const std::vector<Case> cases = {
      {parse_cargo_test_output, "test result: ok. 3 passed; 0 failed; 0 ignored\ntest result: ok. 3 passed; 0 failed; 0 ignored", 6, 0, {}},
      {parse_cargo_test_output, "test tests::adds ... FAILED", 0, 0, {"tests::adds"}},
      {parse_cargo_test_output, "test broken FAILED", 0, 0, {"test broken FAILED"}},
      {parse_cargo_test_output, "test result: FAILED. 3 passed; 1 failed; 0 ignored", 3, 1, {}},
      {parse_go_test_output, "--- FAIL: TestX (0.00s)", 0, 1, {"TestX"}},
      {parse_go_test_output, "--- FAIL:", 0, 1, {"unknown"}},
      {parse_go_test_output, "    --- FAIL: TestX/sub\n--- PASS: TestY (0.00s)\r", 1, 0, {}},
      {parse_node_test_output, "  7 passing\nTests: 1 failed, 5 passed, 6 total\nFAIL  src/a.test.js ", 7, 1, {"src/a.test.js"}},
      {parse_pytest_output, "==== 2 passed, 1 failed in 0.12s ====\nFAILED t.py::test_b - assert 1 == 2", 2, 1,
       {"t.py::test_b - assert 1 == 2"}},
      {parse_pytest_output, "==== 3 failed in 0.10s ====", 0, 0, {}},
      // Unicode white space trims and separates words as ASCII's does (U+00A0, U+3000, U+2003).
      {parse_pytest_output, "\u3000==== 4 passed\u00A0in 0.1s ====\u3000\nFAILED t.py::c\u2003", 4, 0, {"t.py::c"}},
      {parse_go_test_output, "--- FAIL: TestZ\u00A0(0.00s)", 0, 1, {"TestZ"}},
      {parse_node_test_output, "\u2003FAIL src/b.test.js\u00A0", 0, 0, {"src/b.test.js"}},
  };
  for (const auto& c : cases) {
    const auto counts = c.parser(c.output);
    EXPECT_EQ(counts.passed, c.passed) << c.output;
    EXPECT_EQ(counts.failed, c.failed) << c.output;
    EXPECT_EQ(counts.failures, c.failures) << c.output;
  }
  EXPECT_EQ(number_before("x +12 passed", " passed"), 12U);
  EXPECT_EQ(number_before("4294967296 passed", " passed"), std::nullopt);
  EXPECT_EQ(number_before(" passed", " passed"), std::nullopt);
  EXPECT_EQ(number_before("n passed", " passed"), std::nullopt);
  EXPECT_EQ(number_before("ok.\u20035 passed", " passed"), 5U);
  EXPECT_EQ(number_before("\u3000 passed", " passed"), std::nullopt);

  VerificationResult result;
  result.output = "out";
  result.tests_passed = 1;
  result.tests_failed = 2;
  EXPECT_EQ(build_fix_message(result, 3),
            "VERIFICATION FAILED (attempt 3). You are NOT done yet.\n\nTests passed: 1  Tests failed: 2\n\n"
            "Test output (truncated):\nout\n\nDo NOT stop. Fix the code and run tests again.");
  result.failures = {"a", "b"};
  EXPECT_NE(build_fix_message(result, 1).find("\n\nFailed tests:\n  - a\n  - b\n\nTest output"), std::string::npos);
}

TEST(ArenaRunner, PromptsSummariesAndCuts) {
  ArenaAgent agent;
  agent.worktree_path = "/w";
  agent.prompt = "Task";
  // The prompts whole, word for word: a slip anywhere in them changes what every agent is told.
  EXPECT_EQ(first_pass_system_prompt(agent, "main"),
            "You are an autonomous software developer working in a git worktree of an existing project.\n"
            "You MUST complete the task fully without stopping early or asking for help.\n\n"
            "## Project Location\nWorking directory: /w\nSource branch: main\n\n## Your Task\nTask\n\n"
            "## Critical Rules\n"
            "- DO NOT stop working until the task is FULLY COMPLETE\n"
            "- DO NOT summarize what you \"would\" do \u2014 actually DO IT\n"
            "- DO NOT ask for permission or confirmation \u2014 just execute\n"
            "- DO NOT claim the task is done without running tests\n"
            "- If tests fail, fix the failures immediately and re-run tests\n\n"
            "## Workflow\n"
            "1. FIRST: Run list_directory(\".\") to understand the project structure\n"
            "2. Read relevant source and test files\n"
            "3. Implement changes\n"
            "4. Run the test suite to verify correctness (cargo test, go test, npm test, etc.)\n"
            "5. If tests fail, fix and re-run\n"
            "6. Only stop when ALL tests pass\n"
            "7. Write a coordination note summarizing what you built");
  EXPECT_EQ(fix_pass_system_prompt(agent),
            "You are an autonomous software developer fixing test failures in a git worktree.\n\n"
            "Working directory: /w\n\n## Original Task\nTask\n\n"
            "## Rules\n"
            "- DO NOT stop working until ALL tests pass\n"
            "- Fix the code, then run the test suite to verify\n"
            "- DO NOT summarize what you \"would\" do \u2014 actually DO IT\n"
            "- If you need to understand the project, use search_code and read_file");

  EXPECT_EQ(tool_call_summary("read_file", {{"path", "a.rs"}}), "reading a.rs");
  EXPECT_EQ(tool_call_summary("list_directory", json::array()), "listing ");
  EXPECT_EQ(tool_call_summary("write_note", {}), "writing coordination note");
  EXPECT_EQ(tool_call_summary("other", {}), "other");
  EXPECT_EQ(tool_call_summary("execute_command", {{"command", std::string(200, 'c')}}), "running: " + std::string(60, 'c'));
  EXPECT_EQ(tool_call_summary("execute_command", {{"command", std::string(59, 'c') + "é"}}),
            "running: " + std::string(59, 'c'));

  EXPECT_EQ(count_lines(""), 0U);
  EXPECT_EQ(count_lines("a\nb"), 2U);
  EXPECT_EQ(count_lines("a\nb\n"), 2U);
  EXPECT_EQ(cut_with_note(std::string(8000, 'a'), 8000), std::string(8000, 'a'));
  EXPECT_EQ(cut_with_note(std::string(8001, 'a'), 8000), std::string(8000, 'a') + "...\n(truncated)");
  EXPECT_EQ(first_chars("aéb", 2), "aé");

  const auto specs = arena_tool_specs();
  ASSERT_EQ(specs.size(), 7U);
  EXPECT_EQ(specs[4].name, "search_code");
  EXPECT_EQ(specs[4].parameters["required"], json::array({"pattern"}));
  EXPECT_EQ(specs[1].parameters["properties"]["content"]["description"], "File content to write");
}

}  // namespace
}  // namespace kestrune::commands::worktree
