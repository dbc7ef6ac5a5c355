// The run's extras through agent_run on the headless shell against the Responses fake: parallel
// batches and the pre-pass, hook feedback and stop hooks, sub-agents, pseudo batches in a real
// repository, and computer use and research through their stand-ins.
#include <future>

#include "app/tool_table.h"
#include "commands/agent/session/agent_session_fixture.h"
#include "tools/executor.h"
#include "commands/agent/session/browser_controller.h"
#include "commands/agent/session/loop_run_tools.h"
#include "commands/agent/support/sub_agent_profiles.h"

namespace kestrune::commands::agent::session::testing {
namespace {

json hook(std::string name, std::string trigger, std::string command, json filter = nullptr) {
  json made = {{"name", std::move(name)},
               {"enabled", true},
               {"trigger", std::move(trigger)},
               {"action", {{"type", "command"}, {"command", std::move(command)}}}};
  if (!filter.is_null()) made["toolFilter"] = std::move(filter);
  return made;
}

fakes::Reply calls_then(const std::string& id, json items) {
  return fakes::Reply::stream({completed_stream(completed_response(id, std::move(items)))});
}
fakes::Reply text_reply(const std::string& id, const std::string& text) {
  return fakes::Reply::stream({completed_stream(completed_response(id, json::array({text_item(text)})))});
}
// A sub-agent's answer: plain JSON, not a stream.
fakes::Reply sub_json(const json& response) { return fakes::Reply::json(200, response.dump()); }

class LoopExtras : public AgentSession {
 protected:
  // The file and command tools the start-up step registers.
  static void SetUpTestSuite() {
    AgentSession::SetUpTestSuite();
    app::install_tool_table();
  }
  std::vector<std::string> tool_event_order() {
    std::vector<std::string> order;
    for (auto& event : app_->shell->events()) {
      if (event.name == "agent-tool-call" || event.name == "agent-tool-result") {
        order.push_back(event.name.substr(11) + ":" + json::parse(event.payload_json)["toolCallId"].get<std::string>());
      }
    }
    return order;
  }
  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((home_ / "proj" / name).parent_path());
    std::ofstream(home_ / "proj" / name) << text;
  }
};

TEST_F(LoopExtras, AllowedCallsRunAsOneBatchAnnouncedBeforeAnyResult) {
  write("a.txt", "alpha");
  write("b.txt", "beta");
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("c1", "read_file", {{"path", "a.txt"}}),
                                          call_item("c2", "read_file", {{"path", "b.txt"}})})),
            text_reply("r2", "done")});
  auto answer = run_request(base_request());
  EXPECT_EQ(answer["totalToolCalls"], 2);
  EXPECT_EQ(tool_event_order(), (std::vector<std::string>{"call:c1", "call:c2", "result:c1", "result:c2"}));
  auto input = sent_bodies()[1]["input"];
  ASSERT_EQ(input.size(), 2U);
  EXPECT_EQ(input[0]["call_id"], "c1");
  EXPECT_NE(input[0]["output"].get<std::string>().find("alpha"), std::string::npos) << input[0]["output"];
  EXPECT_EQ(input[1]["call_id"], "c2");
  auto step = json::parse(events_named("agent-step-complete")[0].payload_json);
  EXPECT_EQ(step["toolCalls"].size(), 2U);
}

TEST_F(LoopExtras, ACallBlockedInThePrePassIsAnsweredOnceAndTheRestStillBatch) {
  write("a.txt", "alpha");
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("c1", "read_file", {{"path", "a.txt"}}),
                                          call_item("c2", "list_directory", {{"path", "."}}),
                                          call_item("c3", "list_directory", {{"path", "."}})})),
            text_reply("r2", "done")});
  auto request = base_request();
  request["hooks"] = json::array(
      {hook("guard", "pre_tool_use", "echo BLOCK:no reading >&2; exit 1", json::array({"read_file"}))});
  run_request(request);
  EXPECT_EQ(tool_event_order(),
            (std::vector<std::string>{"result:c1", "call:c2", "call:c3", "result:c2", "result:c3"}));
  EXPECT_EQ(events_named("agent-hook-result").size(), 1U);
  auto input = sent_bodies()[1]["input"];
  ASSERT_EQ(input.size(), 3U);
  EXPECT_EQ(input[0]["call_id"], "c1");
  EXPECT_EQ(input[0]["output"], "BLOCKED by hook: no reading");
}

TEST_F(LoopExtras, ACallNeedingApprovalSendsTheStepOneByOne) {
  write("a.txt", "alpha");
  auto settings = run_settings();
  settings.approval_timeout = 20s;
  set_run_settings(settings);
  app_->state->permission_channel->set_mode(state::PermissionMode::standard);
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("c1", "read_file", {{"path", "a.txt"}}),
                                          call_item("c2", "execute_command", {{"command", "touch made.txt"}})})),
            text_reply("r2", "done")});
  auto running = std::async(std::launch::async, [&] { return run_request(base_request()); });
  auto asked = app_->shell->wait_for_event("agent-permission-request", 20s);
  ASSERT_TRUE(asked);
  EXPECT_EQ(json::parse(asked->payload_json)["requestId"], "perm-c2-0");
  auto reply = invoke("agent_permission_response",
                      {{"response", {{"requestId", "perm-c2-0"}, {"approved", true}, {"remember", false}}}});
  EXPECT_TRUE(reply.ok) << reply.json;
  running.get();
  EXPECT_EQ(tool_event_order(), (std::vector<std::string>{"call:c1", "result:c1", "call:c2", "result:c2"}));
  EXPECT_TRUE(std::filesystem::exists(home_ / "proj" / "made.txt"));
}

TEST_F(LoopExtras, HookFeedbackReachesTheNextRequestAsOneItem) {
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("c1", "list_directory", {{"path", "."}}),
                                          call_item("c2", "list_directory", {{"path", "."}})})),
            calls_then("r2", json::array({call_item("c3", "list_directory", {{"path", "."}})})),
            text_reply("r3", "done")});
  auto request = base_request();
  request["hooks"] = json::array({hook("after", "tool_completed", "printf t >&2; exit 2"),
                                  hook("step", "iteration_end", "printf i >&2; exit 2")});
  run_request(request);
  auto bodies = sent_bodies();
  ASSERT_EQ(bodies.size(), 3U);
  auto input = bodies[1]["input"];
  ASSERT_EQ(input.size(), 3U);
  EXPECT_TRUE(input[2]["call_id"].get<std::string>().starts_with("hook-ctx-"));
  EXPECT_EQ(input[2]["call_id"].get<std::string>().size(), 9U + 36U);
  EXPECT_EQ(input[2]["output"], "[Hook Feedback]\nt\n---\nt\n---\ni");
  auto next = bodies[2]["input"];
  ASSERT_EQ(next.size(), 2U);
  EXPECT_EQ(next[1]["output"], "[Hook Feedback]\nt\n---\ni");
  EXPECT_NE(next[1]["call_id"], input[2]["call_id"]);
}

TEST_F(LoopExtras, AStopHookKeepsTheRunGoingOnce) {
  fake_.on("POST", "/v1/responses", {text_reply("r1", "first"), text_reply("r2", "second")});
  auto request = base_request();
  request["hooks"] = json::array(
      {hook("gate", "stop", "test -f flag && exit 0; touch flag; printf 'check the tests' >&2; exit 2")});
  auto answer = run_request(request);
  EXPECT_EQ(answer["finalContent"], "second");
  EXPECT_EQ(answer["responseId"], "r2");
  auto bodies = sent_bodies();
  ASSERT_EQ(bodies.size(), 2U);
  ASSERT_EQ(bodies[1]["input"].size(), 1U);
  EXPECT_TRUE(bodies[1]["input"][0]["call_id"].get<std::string>().starts_with("hook-continue-"));
  EXPECT_EQ(bodies[1]["input"][0]["output"], "check the tests");
  EXPECT_FALSE(bodies[1].contains("previous_response_id"));
  auto verdicts = events_named("agent-hook-result");
  ASSERT_EQ(verdicts.size(), 2U);
  EXPECT_EQ(json::parse(verdicts[0].payload_json)["output"], "Continuing: check the tests");
  EXPECT_EQ(json::parse(verdicts[1].payload_json)["output"], "Allow stop");
}

json sub_call(const std::string& id, const std::string& name, const json& args) {
  return {{"id", id}, {"output", json::array({call_item("s-" + id, name, args)})}};
}
json sub_text(const std::string& id, const std::string& text) {
  return {{"id", id}, {"output", json::array({text_item(text)})}};
}

// A sub-agent's model sees a file of git's that names remotes without their logins, preloaded or
// read.
TEST_F(LoopExtras, ASubAgentReadsGitsFilesWithoutTheirLogins) {
  write(".gitmodules", "[submodule \"lib\"]\n\turl = https://alice:ghp_SubAg3nt@github.com/o/lib.git\n");
  const json spawn = {{"mission", "check lib"}, {"context_files", {".gitmodules"}}};
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("c1", "spawn_sub_agent", spawn)})),
            sub_json(sub_call("s1", "read_file", {{"path", ".gitmodules"}})), sub_json(sub_text("s2", "Checked.")),
            text_reply("r2", "done")});
  run_request(base_request());
  auto bodies = sent_bodies();
  ASSERT_EQ(bodies.size(), 4U);
  EXPECT_NE(bodies[1].dump().find("https://***@github.com/o/lib.git"), std::string::npos) << bodies[1].dump();
  EXPECT_EQ(bodies[2]["input"][0]["output"],
            "── .gitmodules (73 bytes) ──\n[submodule \"lib\"]\n\turl = https://***@github.com/o/lib.git\n");
  for (const auto& body : bodies) EXPECT_EQ(body.dump().find("SubAg3nt"), std::string::npos);
}

// A login git holds is masked in whatever a sub-agent is given or reads (a file given it, one it
// reads, a search of the repository's folder) and in the report the run's model gets from it.
TEST_F(LoopExtras, ASubAgentIsShownNoLoginGitHolds) {
  git({"init", "-q"});
  git({"remote", "add", "origin", "https://alice:ghp_Dep10yTok3n@github.com/o/r.git"});
  write("deploy.log", "pushed to https://alice:ghp_Dep10yTok3n@github.com/o/r.git\nTOKEN=ghp_Dep10yTok3n\n");
  const json spawn = {{"mission", "check the deploy"}, {"context_files", {"deploy.log"}}};
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("c1", "spawn_sub_agent", spawn)})),
            sub_json(sub_call("s1", "read_file", {{"path", "deploy.log"}})),
            sub_json(sub_call("s2", "search_code", {{"path", ".git"}, {"pattern", "url"}})),
            sub_json(sub_text("s3", "It used ghp_Dep10yTok3n.")), text_reply("r2", "done")});
  run_request(base_request());
  auto bodies = sent_bodies();
  ASSERT_EQ(bodies.size(), 5U);
  EXPECT_TRUE(bodies[1].dump().contains("pushed to https://***@github.com/o/r.git\\nTOKEN=***")) << bodies[1].dump();
  EXPECT_EQ(bodies[2]["input"][0]["output"], "── deploy.log (81 bytes) ──\npushed to https://***@github.com/o/r.git\nTOKEN=***\n");
  EXPECT_TRUE(bodies[3].dump().contains("https://***@github.com/o/r.git")) << bodies[3].dump();
  EXPECT_TRUE(bodies[4].dump().contains("It used ***.")) << bodies[4].dump();
  for (const auto& body : bodies) EXPECT_FALSE(body.dump().contains("Dep10yTok3n")) << body.dump();
  // The sub-agent's own closing words are its model's text, no tool's result.
  for (const auto& event : app_->shell->events()) {
    if (event.name == "agent-sub-agent-complete") continue;
    EXPECT_FALSE(event.payload_json.contains("Dep10yTok3n")) << event.name;
  }
}

TEST_F(LoopExtras, ASubAgentRetriesUsesItsToolsAndLeavesAReport) {
  write("a.txt", "alpha");
  const json spawn = {{"mission", "check a"}, {"profile", "verifier"}, {"context_files", {"a.txt"}},
                      {"max_tokens", 10000}};
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("c1", "spawn_sub_agent", spawn)})),
            fakes::Reply::json(503, R"({"error":"busy"})"), fakes::Reply::json(503, R"({"error":"busy"})"),
            sub_json(sub_call("s1", "read_file", {{"path", "a.txt"}})),
            sub_json(sub_call("s2", "write_file", {{"path", "x.txt"}, {"content", "no"}})),
            sub_json(sub_text("s3", "All good.")), text_reply("r2", "done")});
  run_request(base_request());
  EXPECT_EQ(pauses(), (std::vector<std::int64_t>{1, 3}));
  auto bodies = sent_bodies();
  ASSERT_EQ(bodies.size(), 7U);
  const json& first = bodies[1];
  EXPECT_EQ(first["model"], support::sub_agent_model(support::find_sub_agent_profile("verifier")));
  EXPECT_EQ(first["max_output_tokens"], 4000);
  EXPECT_NE(first["instructions"].get<std::string>().find("(#1, profile: verifier)"), std::string::npos);
  EXPECT_EQ(first["input"][0]["content"], "## Mission\ncheck a\n\n## Pre-loaded files\n\n── a.txt ──\nalpha\n");
  EXPECT_EQ(bodies[4]["previous_response_id"], "s1");
  EXPECT_FALSE(bodies[4].contains("instructions"));
  EXPECT_EQ(bodies[4]["input"][0]["output"], "── a.txt (5 bytes) ──\nalpha");
  EXPECT_EQ(bodies[5]["input"][0]["output"], "Sub-agent cannot use tool: write_file");
  EXPECT_FALSE(std::filesystem::exists(home_ / "proj" / "x.txt"));

  EXPECT_EQ(events_named("agent-sub-agent-start")[0].payload_json,
            R"({"subAgentId":1,"mission":"check a","contextFiles":["a.txt"],"profile":"verifier"})");
  EXPECT_EQ(events_named("agent-sub-agent-tool").size(), 2U);
  EXPECT_EQ(json::parse(events_named("agent-sub-agent-tool-result")[0].payload_json)["result"],
            "── a.txt (5 bytes) ──\nalpha");
  auto complete = json::parse(events_named("agent-sub-agent-complete").at(0).payload_json);
  EXPECT_EQ(complete["reportPreview"], "All good.");
  ASSERT_TRUE(complete["reportPath"].is_string());
  EXPECT_TRUE(std::filesystem::exists(complete["reportPath"].get<std::string>()));
  const std::string output = bodies[6]["input"][0]["output"];
  EXPECT_TRUE(output.starts_with("## Sub-Agent #1 Report (profile: verifier)\n\nAll good.\n\n---\nFull report saved to: "))
      << output;
}

TEST_F(LoopExtras, ASubAgentThatFailsOrNeverFinishesReportsSo) {
  std::vector<fakes::Reply> replies{
      calls_then("r1", json::array({call_item("c1", "spawn_sub_agent", {{"mission", "m1"}}),
                                    call_item("c2", "spawn_sub_agent", {{"mission", "m2"}, {"profile", "analyst"}})})),
      fakes::Reply::json(400, "bad request for xai-key")};
  for (int i = 0; i < 8; ++i) replies.push_back(sub_json(sub_call("l" + std::to_string(i), "list_directory", {{"path", "."}})));
  replies.push_back(text_reply("r2", "done"));
  fake_.on("POST", "/v1/responses", replies);
  run_request(base_request());
  auto failed = events_named("agent-sub-agent-failed");
  ASSERT_EQ(failed.size(), 2U);
  auto first = json::parse(failed[0].payload_json);
  EXPECT_EQ(first["subAgentId"], 1);
  EXPECT_TRUE(first["errorMessage"].get<std::string>().starts_with(
      "## Sub-Agent #1 \u2014 FAILED\n\n**Error:** HTTP 400: bad request for ***\n\n**Mission:** m1"));
  auto second = json::parse(failed[1].payload_json);
  EXPECT_EQ(second["profile"], "code");
  EXPECT_TRUE(second["errorMessage"].get<std::string>().starts_with("## Sub-Agent #2 \u2014 INCOMPLETE"));
  EXPECT_EQ(events_named("agent-sub-agent-complete").size(), 0U);
  EXPECT_EQ(pauses(), std::vector<std::int64_t>{});  // a 400 is not retried
  auto input = sent_bodies().back()["input"];
  EXPECT_TRUE(input[0]["output"].get<std::string>().starts_with("## Sub-Agent #1 Report\n\n## Sub-Agent #1 \u2014 FAILED"));
  // The incomplete report is still saved.
  std::size_t reports = 0;
  for (auto& entry : std::filesystem::directory_iterator(home_ / "proj" / ".kestrune" / "reports")) {
    reports += entry.path().filename().string().starts_with("sub-agent-2-code-");
  }
  EXPECT_EQ(reports, 1U);
}

// Status and headers, then half the body and a closed connection: a sub-agent's answer cut short
// is unreadable and not retried; a refusal cut short is retried by its status, its body empty.
TEST_F(LoopExtras, ASubAgentReadsACutBodyAfterItsStatus) {
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("c1", "spawn_sub_agent", {{"mission", "m1"}}),
                                          call_item("c2", "spawn_sub_agent", {{"mission", "m2"}})})),
            sub_json(sub_text("s1", "a report that never arrives whole")).cut(),
            fakes::Reply::json(503, "busy for now").cut(), fakes::Reply::json(503, "busy for now").cut(),
            fakes::Reply::json(503, "busy for now").cut(), text_reply("r2", "done")});
  run_request(base_request());
  auto failed = events_named("agent-sub-agent-failed");
  ASSERT_EQ(failed.size(), 2U);
  const std::string first = json::parse(failed[0].payload_json)["errorMessage"];
  EXPECT_TRUE(first.starts_with("## Sub-Agent #1 \u2014 FAILED\n\n**Error:** parse error: ")) << first;
  const std::string second = json::parse(failed[1].payload_json)["errorMessage"];
  EXPECT_TRUE(second.starts_with("## Sub-Agent #2 \u2014 FAILED\n\n**Error:** HTTP 503: \n\n**Mission:** m2")) << second;
  EXPECT_EQ(pauses(), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(sent_bodies().size(), 6U);
}

// A sub-agent answered with JSON that is no object has no report to give: it failed, and says why.
TEST_F(LoopExtras, ASubAgentAnsweredWithNoObjectFails) {
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("c1", "spawn_sub_agent", {{"mission", "m1"}}),
                                          call_item("c2", "spawn_sub_agent", {{"mission", "m2"}})})),
            fakes::Reply::json(200, "[]"), fakes::Reply::json(200, "null"), text_reply("r2", "done")});
  run_request(base_request());
  auto failed = events_named("agent-sub-agent-failed");
  ASSERT_EQ(failed.size(), 2U);
  for (std::size_t i = 0; i < failed.size(); ++i) {
    const std::string said = json::parse(failed[i].payload_json)["errorMessage"];
    EXPECT_TRUE(said.starts_with("## Sub-Agent #" + std::to_string(i + 1) + " \u2014 FAILED\n\n**Error:** parse error: "
                                 "200 OK: the answer was not understood (unexpected JSON)\n\n"))
        << said;
  }
  EXPECT_EQ(events_named("agent-sub-agent-complete").size(), 0U);
}

struct PseudoCase {
  const char* name;
  std::optional<json> answer;  // none: nobody answers
  const char* output_start;
  std::vector<std::string> made;
  std::size_t checkpoints;
};

class PseudoBatches : public LoopExtras, public ::testing::WithParamInterface<PseudoCase> {};

TEST_P(PseudoBatches, TheUserDecidesTheWholeGroup) {
  const auto& c = GetParam();
  auto settings = run_settings();
  settings.approval_timeout = c.answer ? 20s : 300ms;
  set_run_settings(settings);
  git({"init", "-q"});
  git({"commit", "-q", "--allow-empty", "-m", "start"});
  const json args = {{"commands", {"touch one.txt", 7, "touch two.txt", "touch three.txt"}},
                     {"descriptions", {"first"}}};
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("p1", "request_pseudo", args)})), text_reply("r2", "done")});
  auto running = std::async(std::launch::async, [&] { return run_request(base_request()); });
  auto asked = app_->shell->wait_for_event("agent-pseudo-request", 20s);
  ASSERT_TRUE(asked);
  // The batch says whose run asks it: the desktop's.
  auto payload = json::parse(asked->payload_json);
  EXPECT_EQ(payload["owner"]["kind"], "desktop");
  payload.erase("owner");
  EXPECT_EQ(payload.dump(),
            R"({"batchId":"batch-p1-0","commands":["touch one.txt","touch two.txt","touch three.txt"],"descriptions":["first"]})");
  if (c.answer) {
    json response = *c.answer;
    response["batchId"] = "batch-p1-0";
    auto reply = invoke("agent_pseudo_response", {{"response", response}});
    EXPECT_TRUE(reply.ok) << reply.json;
  }
  running.get();
  const std::string output = sent_bodies()[1]["input"][0]["output"];
  EXPECT_TRUE(output.starts_with(c.output_start)) << output;
  SCOPED_TRACE(output);
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
    const bool wanted = std::find(c.made.begin(), c.made.end(), name) != c.made.end();
    EXPECT_EQ(std::filesystem::exists(home_ / "proj" / name), wanted) << name;
  }
  auto checkpoints = events_named("agent-git-checkpoint");
  EXPECT_EQ(checkpoints.size(), c.checkpoints);
  if (!checkpoints.empty()) {
    EXPECT_EQ(json::parse(checkpoints[0].payload_json)["message"], "tx-agent: execute_command \u2014 pseudo: touch one.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PseudoBatches,
    ::testing::Values(
        PseudoCase{"all", json{{"approved", true}},
                   "## Pseudo Batch Results\n\n### Command 1 of 3: `touch one.txt`\n",
                   {"one.txt", "two.txt", "three.txt"}, 3},
        PseudoCase{"some", json{{"approved", true}, {"approvedIndices", {0, 2}}},
                   "## Pseudo Batch Results\n\n### Command 1 of 3: `touch one.txt`\n",
                   {"one.txt", "three.txt"}, 2},
        PseudoCase{"denied", json{{"approved", false}}, "User denied the pseudo batch. Suggest alternative approaches.",
                   {}, 0},
        PseudoCase{"index_out_of_range", json{{"approved", true}, {"approvedIndices", {0, 3}}},
                   "User denied the pseudo batch. Suggest alternative approaches.", {}, 0},
        PseudoCase{"timed_out", std::nullopt, "Pseudo batch request timed out. Execution denied.", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopExtras, APseudoBatchWithABlockedCommandAsksNothing) {
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("p1", "request_pseudo",
                                                    {{"commands", {"touch a", "ls", "rm -rf /", "ls"}}}),
                                          call_item("p2", "request_pseudo", {{"commands", {1, 2}}})})),
            text_reply("r2", "done")});
  run_request(base_request());
  auto input = sent_bodies()[1]["input"];
  EXPECT_TRUE(input[0]["output"].get<std::string>().starts_with(
      "BLOCKED: Command #3 ('rm -rf /') blocked by security policy: "))
      << input[0]["output"];
  EXPECT_EQ(input[1]["output"], "Error: request_pseudo requires at least one command.");
  EXPECT_TRUE(events_named("agent-pseudo-request").empty());
  EXPECT_FALSE(std::filesystem::exists(home_ / "proj" / "a"));
}

TEST_F(LoopExtras, ComputerUseAndResearchRunThroughTheirStandIns) {
  std::vector<std::string> keys;
  set_computer_use_loop([&](providers::google::computer_use::RunInputs inputs)
                            -> std::expected<providers::google::computer_use::ComputerUseOutcome, std::string> {
    keys.push_back(inputs.api_key + "@" + inputs.base_url);
    EXPECT_EQ(inputs.max_iterations, 20U);
    if (inputs.task == "fail") return std::unexpected(std::string("page gone"));
    return providers::google::computer_use::ComputerUseOutcome{"Found it", {"click 1", "type 2", "scroll"}, 4, 0, 0};
  });
  set_research_starter([](shell::AppHandle&, std::string query, std::optional<std::string> goal, std::string depth)
                           -> std::expected<ResearchReport, std::string> {
    if (query == "bad") return std::unexpected(std::string("no sources"));
    return ResearchReport{"rep-" + depth + "-" + goal.value_or("none"), "Report on " + query, 2, 1, 0.5};
  });
  app_->state->gemini_api_key->set("gem-key");
  fake_.on("POST", "/v1/responses",
           {calls_then("r1", json::array({call_item("u1", "computer_use", {{"url", "https://a.test"}, {"task", ""}}),
                                          call_item("u2", "computer_use", {{"url", "https://a.test"}, {"task", "find"}}),
                                          call_item("u3", "computer_use", {{"url", "https://a.test"}, {"task", "fail"}}),
                                          call_item("u4", "start_research", {{"query", "q"}, {"depth", 3}}),
                                          call_item("u5", "start_research", {{"query", "bad"}})})),
            text_reply("r2", "done")});
  run_request(base_request());
  set_computer_use_loop({});
  set_research_starter({});
  app_->state->gemini_api_key->set(std::nullopt);
  auto input = sent_bodies()[1]["input"];
  EXPECT_EQ(input[0]["output"], "Error: computer_use requires 'url' and 'task' parameters.");
  EXPECT_EQ(input[1]["output"],
            "## Computer Use Result (4 iterations)\n\nFound it\n\nActions taken (3):\n- click 1\n- type 2\n- scroll");
  EXPECT_EQ(input[2]["output"], "Computer Use error: page gone");
  EXPECT_EQ(input[3]["output"],
            "## Research Report\n\nReport on q\n\n---\nReport ID: rep-standard-none\nSources: 2\nIterations: 1\nCost: "
            "$0.5000");
  EXPECT_EQ(input[4]["output"], "Research failed: no sources");
  ASSERT_EQ(keys.size(), 2U);
  EXPECT_EQ(keys[0], "gem-key@" + fake_.base_url());
  auto statuses = events_named("cu-status");
  ASSERT_EQ(statuses.size(), 4U);
  auto running = json::parse(statuses[0].payload_json);
  EXPECT_EQ(running["status"], "running");
  EXPECT_EQ(running["message"], "Opening https://a.test...");
  EXPECT_TRUE(running["sessionId"].get<std::string>().starts_with("cu-"));
  EXPECT_EQ(statuses[1].payload_json.find("\"message\""), std::string::npos);
  EXPECT_EQ(json::parse(statuses[1].payload_json)["iteration"], 4);
  EXPECT_EQ(json::parse(statuses[3].payload_json)["status"], "error");
}

}  // namespace
}  // namespace kestrune::commands::agent::session::testing

namespace kestrune::commands::agent::session::testing {
namespace {

// A sandbox whose commands are answered from a script: what matters here is which commands the
// controller client sends and what it makes of the answers.
class ScriptedSandbox : public SandboxBackend {
 public:
  std::vector<std::string> commands;
  std::function<std::expected<ExecOutput, std::string>(const std::string&)> answer;
  std::string workspace;

  bool is_running() override { return true; }
  std::expected<ExecOutput, std::string> exec(std::string_view command_line, const std::optional<std::string>&,
                                              std::chrono::seconds, const std::map<std::string, std::string>&) override {
    commands.emplace_back(command_line);
    return answer(std::string(command_line));
  }
  std::expected<std::string, std::string> map_tool_paths(std::string_view, std::string_view arguments) override {
    return std::string(arguments);
  }
  std::string workspace_dir() override { return workspace; }
};

TEST_F(LoopExtras, TheBrowserControllerClientStartsTheControllerAndReadsItsAnswers) {
  auto sandbox = std::make_shared<ScriptedSandbox>();
  sandbox->workspace = (home_ / "ws").string();
  std::filesystem::create_directories(home_ / "ws" / ".kestrune" / "browser" / "screenshots");
  std::ofstream(home_ / "ws" / ".kestrune" / "browser" / "screenshots" / "1.png") << "PNG";
  int health_checks = 0;
  std::string next_answer = R"({"success":true,"url":"https://a.test/","title":"A"})";
  sandbox->answer = [&](const std::string& command) -> std::expected<ExecOutput, std::string> {
    if (command.find("/health") != std::string::npos) {
      // Not running at first; healthy after the start.
      return ExecOutput{++health_checks >= 3 ? R"({"status":"ok"})" : "", "", health_checks >= 3 ? 0 : 7};
    }
    if (command.starts_with("curl -sf -X POST")) return ExecOutput{next_answer, "", 0};
    return ExecOutput{"", "", 0};
  };
  auto app = app_->shell->app_ptr();
  EXPECT_EQ(call_browser_controller("browser_navigate", R"({"url":"file:///etc/passwd"})", *sandbox, "b0", app),
            "Blocked: Blocked URL scheme \u2014 file:///etc/passwd");
  EXPECT_TRUE(sandbox->commands.empty());

  EXPECT_EQ(call_browser_controller("browser_navigate", R"({"url":"https://a.test/it's"})", *sandbox, "b1", app),
            "Navigated to https://a.test/ \u2014 A");
  ASSERT_GE(sandbox->commands.size(), 5U);
  EXPECT_TRUE(sandbox->commands[1].starts_with("mkdir -p /workspace/.kestrune/browser && echo '"));
  EXPECT_NE(sandbox->commands[2].find("echo $! > /workspace/.kestrune/browser/controller.pid"), std::string::npos);
  EXPECT_EQ(sandbox->commands.back(),
            "curl -sf -X POST http://localhost:9876/navigate -H 'Content-Type: application/json' -d "
            "'{\"url\":\"https://a.test/it'\\''s\"}'");
  EXPECT_EQ(pauses().size(), 2U);  // two 500 ms waits before the controller answered

  next_answer = R"({"success":true,"url":"https://a.test/","title":"A","screenshot_path":"/workspace/.kestrune/browser/screenshots/1.png"})";
  EXPECT_EQ(call_browser_controller("browser_screenshot", R"({"full_page":"true"})", *sandbox, "b2", app),
            "Screenshot saved: /workspace/.kestrune/browser/screenshots/1.png");
  auto shots = events_named("agent-browser-screenshot");
  ASSERT_EQ(shots.size(), 1U);
  EXPECT_EQ(shots[0].payload_json, R"({"toolCallId":"b2","base64Data":"UE5H","url":"https://a.test/","title":"A"})");
  EXPECT_EQ(events_named("agent-browser-state").size(), 2U);

  next_answer = R"({"success":true,"url":"https://a.test/","title":"","screenshot_path":"/workspace/../../etc/hostname"})";
  call_browser_controller("browser_screenshot", "{}", *sandbox, "b3", app);
  EXPECT_EQ(events_named("agent-browser-screenshot").size(), 1U);  // a path leaving the workspace is not read

  next_answer = R"({"success":false,"error":"No page open"})";
  EXPECT_EQ(call_browser_controller("browser_click", R"({"selector":"#x"})", *sandbox, "b4", app),
            "Browser error: No page open");
  // An answer that is not the controller's record: that it was not understood and what it was,
  // never the decoder's words.
  next_answer = "<html>";
  EXPECT_EQ(call_browser_controller("browser_eval_js", R"({"script":"1"})", *sandbox, "b5", app),
            "Failed to parse browser response: the answer was not understood (an HTML page)\nRaw: <html>");
  next_answer = R"({"url":"https://a.test/"})";
  EXPECT_EQ(call_browser_controller("browser_eval_js", R"({"script":"1"})", *sandbox, "b5", app),
            "Failed to parse browser response: the answer was not understood (unexpected JSON)\nRaw: "
            R"({"url":"https://a.test/"})");
  next_answer = R"({"success":true})";
  EXPECT_EQ(call_browser_controller("browser_eval_js", R"({"script":"undefined"})", *sandbox, "b6", app), "undefined");
  EXPECT_EQ(call_browser_controller("browser_close", "{}", *sandbox, "b7", app), "Browser closed");
  EXPECT_EQ(json::parse(events_named("agent-browser-state").back().payload_json)["active"], false);
  EXPECT_EQ(call_browser_controller("browser_fly", "{}", *sandbox, "b8", app), "Unknown browser tool: browser_fly");

  sandbox->commands.clear();
  stop_browser_controller(*sandbox);
  ASSERT_EQ(sandbox->commands.size(), 1U);
  EXPECT_EQ(sandbox->commands[0].find("pkill"), std::string::npos);
  EXPECT_NE(sandbox->commands[0].find("controller.pid"), std::string::npos);
}

TEST_F(LoopExtras, AControllerThatNeverAnswersReportsItsLog) {
  ScriptedSandbox sandbox;
  sandbox.answer = [](const std::string& command) -> std::expected<ExecOutput, std::string> {
    if (command.find("/health") != std::string::npos) return ExecOutput{"", "", 7};
    if (command.starts_with("tail -20")) return ExecOutput{"Error: Cannot find module 'playwright'", "", 0};
    if (command.starts_with("nohup")) return std::unexpected(std::string("Sandbox is not running"));
    return ExecOutput{"", "", 0};
  };
  EXPECT_EQ(call_browser_controller("browser_click", "{}", sandbox, "b1", nullptr),
            "Browser controller error: Failed to start controller: Sandbox is not running");
  sandbox.answer = [](const std::string& command) -> std::expected<ExecOutput, std::string> {
    if (command.find("/health") != std::string::npos) return ExecOutput{"", "", 7};
    if (command.starts_with("tail -20")) return ExecOutput{"Error: Cannot find module 'playwright'", "", 0};
    return ExecOutput{"", "", 0};
  };
  EXPECT_EQ(call_browser_controller("browser_click", "{}", sandbox, "b2", nullptr),
            "Browser controller error: Controller failed to start. Log:\nError: Cannot find module 'playwright'");
}

}  // namespace
}  // namespace kestrune::commands::agent::session::testing
