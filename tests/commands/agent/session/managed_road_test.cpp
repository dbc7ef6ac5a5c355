// The managed road: the run goes to a loopback stand-in of the maker's streamed chat.
#include <filesystem>
#include <fstream>
#include <future>

#include "commands/agent/session/agent_session_fixture.h"
#include "runtime/task_pool.h"
#include "trellion/sdk/net_transport.h"

namespace kestrune::commands::agent::session::testing {
namespace {

std::string data_line(const json& event) { return "data: " + event.dump() + "\n\n"; }

class ManagedRoad : public AgentSession {
 protected:
  void SetUp() override {
    AgentSession::SetUp();
    trellion::sdk::ClientConfig config;
    config.api_key = "tai-key";
    config.base_url = fake_.base_url();
    app_->state->trellion_client->set(
        std::make_shared<const trellion::sdk::TrellionClient>(trellion::sdk::make_trellion_client(config).value()));
    app_->state->use_trellion->set(true);
    app_->state->xai_api_key->set(std::nullopt);  // this road never needs it
  }
  void TearDown() override {
    // A run books its usage in the background: written before the store goes.
    runtime::wait_idle();
    app_->state->use_trellion->set(false);
    app_->state->trellion_client->set(nullptr);
    AgentSession::TearDown();
  }
};

TEST_F(ManagedRoad, ToolTurnsPassTheGuardsAndEndOnText) {
  fake_.on("POST", "/tai/v1/chat",
           {fakes::Reply::stream(
                {data_line({{"type", "content_delta"}, {"delta", {{"text", "Let me look. "}}}}),
                 data_line({{"type", "tool_use"},
                            {"id", "u1"},
                            {"name", "execute_command"},
                            {"input", {{"command", "rm -rf /"}}}}),
                 data_line({{"type", "usage"}, {"input_tokens", 10}, {"output_tokens", 5}, {"cost_ticks", 7}}),
                 "data: [DONE]\n\n"}),
            fakes::Reply::stream({data_line({{"type", "content_delta"}, {"delta", {{"text", "Refused."}}}})})});
  auto answer = run_request(base_request());
  EXPECT_EQ(answer, json::parse(R"({"messages":[],"finalContent":"Refused.","totalToolCalls":1,)"
                                R"("modelUsed":")" + road_model(model_catalogue::Provider::xai) + R"(","responseId":null})"));
  EXPECT_EQ(events_named("agent-usage")[0].payload_json, R"({"costTicks":7,"inputTokens":10,"outputTokens":5})");
  auto calls = events_named("agent-tool-call");
  ASSERT_EQ(calls.size(), 2U);
  // Refused before anyone was asked: the row tells it by the text; the status is that of any call.
  auto done = json::parse(calls[1].payload_json);
  EXPECT_EQ(done["status"], "done");
  EXPECT_TRUE(done["result"].get<std::string>().starts_with("BLOCKED: ")) << done;

  auto sent = fake_.requests_to("POST", "/tai/v1/chat");
  ASSERT_EQ(sent.size(), 2U);
  auto second = json::parse(sent[1].body);
  EXPECT_EQ(second["stream"], true);
  auto messages = second["messages"];
  ASSERT_EQ(messages.size(), 4U);
  EXPECT_EQ(messages[0]["content"], "You are an AI agent with access to tools. The user's project is at: " + project_ +
                                        "\nUse tools to accomplish the user's goals. Be concise in explanations.");
  EXPECT_EQ(messages[2]["content_blocks"][0], json({{"type", "text"}, {"text", "Let me look. "}}));
  EXPECT_EQ(messages[2]["content_blocks"][1]["type"], "tool_use");
  EXPECT_EQ(messages[3]["tool_call_id"], "u1");
}

// A command's result reaches the maker's service with no login git holds in it, its address
// readable, and so does the call's row on the page.
TEST_F(ManagedRoad, AResultShowsNoLoginGitHolds) {
  git({"init", "-q"});
  git({"remote", "add", "origin", "https://alice:ghp_ManagedTok3n@github.com/o/r.git"});
  fake_.on("POST", "/tai/v1/chat",
           {fakes::Reply::stream({data_line({{"type", "tool_use"},
                                             {"id", "u1"},
                                             {"name", "verify_build_or_test"},
                                             {"input", {{"command", "grep -r url .git"}}}}),
                                  "data: [DONE]\n\n"}),
            fakes::Reply::stream({data_line({{"type", "content_delta"}, {"delta", {{"text", "Read."}}}})})});
  EXPECT_EQ(run_request(base_request())["finalContent"], "Read.");
  auto sent = fake_.requests_to("POST", "/tai/v1/chat");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_TRUE(sent[1].body.contains("https://***@github.com/o/r.git")) << sent[1].body;
  EXPECT_FALSE(sent[1].body.contains("ManagedTok3n")) << sent[1].body;
  for (const auto& event : app_->shell->events()) EXPECT_FALSE(event.payload_json.contains("ManagedTok3n")) << event.name;
}

// A Stop pressed while no managed run was under way (the Chat page's, one after a run ended)
// is not the next run's: the run sends its request and answers.
TEST_F(ManagedRoad, AStopBeforeTheRunIsNotTheRunsStop) {
  const auto hello = fakes::Reply::stream({data_line({{"type", "content_delta"}, {"delta", {{"text", "Hello."}}}})});
  fake_.on("POST", "/tai/v1/chat", {hello, hello});
  for (int run = 0; run < 2; ++run) {
    invoke("cancel_generation", json::object());
    app_->shell->clear_events();
    auto answer = run_request(base_request());
    EXPECT_EQ(answer["finalContent"], "Hello.") << run;
    EXPECT_TRUE(events_named("agent-error").empty()) << run;
  }
  EXPECT_EQ(fake_.requests_to("POST", "/tai/v1/chat").size(), 2U);
}

// A Stop ends the request in flight: the rest of the answer never comes, and the run ends as a
// stopped one, with no final text and no call of the stream run.
TEST_F(ManagedRoad, AStopMidStreamEndsTheRequestAndTheRunAsStopped) {
  fake_.on("POST", "/tai/v1/chat",
           fakes::Reply::stream(
               {data_line({{"type", "content_delta"}, {"delta", {{"text", "Working"}}}}),
                data_line({{"type", "content_delta"}, {"delta", {{"text", " on it."}}}}),
                data_line({{"type", "tool_use"}, {"id", "u1"}, {"name", "list_directory"}, {"input", {{"path", "."}}}}),
                data_line({{"type", "usage"}, {"input_tokens", 10}, {"output_tokens", 5}, {"cost_ticks", 7}}),
                "data: [DONE]\n\n"})
               .pause_between(10min));
  auto running = std::async(std::launch::async, [&] { return run_request(base_request()); });
  ASSERT_TRUE(app_->shell->wait_for_event("agent-text-delta", 20s));
  EXPECT_TRUE(invoke("cancel_generation", json::object()).ok);
  auto answer = running.get();
  EXPECT_EQ(answer, json::parse(R"({"messages":[],"finalContent":"","totalToolCalls":0,)"
                                R"("modelUsed":")" + road_model(model_catalogue::Provider::xai) + R"(","responseId":null})"));
  EXPECT_EQ(events_named("agent-error").back().payload_json, "\"Agent stopped by user\"");
  EXPECT_EQ(events_named("agent-text-delta").size(), 1U);
  EXPECT_TRUE(events_named("agent-tool-call").empty());
  EXPECT_TRUE(events_named("agent-usage").empty());
  EXPECT_EQ(fake_.requests_to("POST", "/tai/v1/chat").size(), 1U);
}

// A Stop while a call waits for approval withdraws the question; the row says the run was
// stopped, not that nobody answered, and the call does not run.
TEST_F(ManagedRoad, AStopWhileACallWaitsForApprovalSaysSo) {
  app_->state->permission_channel->set_mode(state::PermissionMode::standard);
  fake_.on("POST", "/tai/v1/chat",
           fakes::Reply::stream({data_line({{"type", "tool_use"},
                                            {"id", "u1"},
                                            {"name", "execute_command"},
                                            {"input", {{"command", "echo hi > out.txt"}}}}),
                                 "data: [DONE]\n\n"}));
  auto running = std::async(std::launch::async, [&] { return run_request(base_request()); });
  ASSERT_TRUE(app_->shell->wait_for_event("agent-permission-request", 20s));
  EXPECT_TRUE(invoke("cancel_generation", json::object()).ok);
  auto answer = running.get();
  EXPECT_EQ(answer["finalContent"], "");
  const auto calls = events_named("agent-tool-call");
  ASSERT_EQ(calls.size(), 2U);
  const auto done = json::parse(calls[1].payload_json);
  EXPECT_EQ(done["status"], "done");
  EXPECT_EQ(done["result"], "Stopped by the user before the tool was approved. Tool execution denied.");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(project_) / "out.txt"));
  EXPECT_EQ(fake_.requests_to("POST", "/tai/v1/chat").size(), 1U);
}

// Plan mode and the pre-tool hooks hold here as on the direct roads: a call plan mode refuses is
// refused unasked in every permission mode, and a hook's block keeps the tool from running.
struct ManagedGateCase {
  const char* name;
  state::PermissionMode mode;
  bool plan_mode;
  json hooks;
  const char* tool;
  json input;
  const char* result_start;
};

class ManagedGate : public ManagedRoad, public ::testing::WithParamInterface<ManagedGateCase> {};

TEST_P(ManagedGate, RefusesTheCallAsTheDirectRoadsDo) {
  const auto& c = GetParam();
  auto settings = run_settings();
  settings.approval_timeout = 60s;
  set_run_settings(settings);
  app_->state->permission_channel->set_mode(c.mode);
  std::ofstream(std::filesystem::path(project_) / "secret.txt") << "SECRET-TEXT\n";
  fake_.on("POST", "/tai/v1/chat",
           {fakes::Reply::stream({data_line({{"type", "tool_use"}, {"id", "u1"}, {"name", c.tool}, {"input", c.input}}),
                                  "data: [DONE]\n\n"}),
            fakes::Reply::stream({data_line({{"type", "content_delta"}, {"delta", {{"text", "Plan."}}}})})});
  auto request = base_request();
  request["planMode"] = c.plan_mode;
  if (!c.hooks.is_null()) request["hooks"] = c.hooks;
  // Any question is approved, as a user who clicks through would.
  auto running = std::async(std::launch::async, [&] { return run_request(request); });
  std::size_t answered = 0;
  while (running.wait_for(10ms) != std::future_status::ready) {
    const auto asked = events_named("agent-permission-request");
    for (; answered < asked.size(); ++answered)
      invoke("agent_permission_response",
             {{"response",
               {{"requestId", json::parse(asked[answered].payload_json)["requestId"]}, {"approved", true},
                {"remember", false}}}});
  }
  EXPECT_EQ(running.get()["finalContent"], "Plan.");
  EXPECT_TRUE(events_named("agent-permission-request").empty());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(project_) / "plan-made.txt"));
  const auto calls = events_named("agent-tool-call");
  ASSERT_EQ(calls.size(), 2U);
  const auto row = json::parse(calls[1].payload_json);
  EXPECT_TRUE(row["result"].get<std::string>().starts_with(c.result_start)) << row;
  EXPECT_EQ(row["outcome"], "refused");

  const auto sent = fake_.requests_to("POST", "/tai/v1/chat");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[1].body.find("SECRET-TEXT"), std::string::npos);
  // The plan-mode section reaches the service's system message as it reaches the others'.
  const std::string system = json::parse(sent[0].body)["messages"][0]["content"];
  EXPECT_EQ(system.find("\n\n## PLAN MODE (ACTIVE)\n") != std::string::npos, c.plan_mode) << system;
  EXPECT_EQ(system.ends_with("Do NOT start implementing. Only research and plan."), c.plan_mode) << system;
}

const json kTouchPlanMade = {{"command", "touch"}, {"args", {"plan-made.txt"}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ManagedGate,
    ::testing::Values(
        ManagedGateCase{"plan_mode_asking", state::PermissionMode::standard, true, nullptr, "execute_command", kTouchPlanMade,
                        "BLOCKED: PLAN MODE: This tool is blocked during planning."},
        ManagedGateCase{"plan_mode_skip_all", state::PermissionMode::skip_all, true, nullptr, "execute_command",
                        kTouchPlanMade, "BLOCKED: PLAN MODE: This tool is blocked during planning."},
        ManagedGateCase{"hook_blocks_read_file", state::PermissionMode::skip_all, false,
                        json::array({{{"name", "no-reading"},
                                      {"enabled", true},
                                      {"trigger", "pre_tool_use"},
                                      {"toolFilter", {"read_file"}},
                                      {"action", {{"type", "command"}, {"command", "echo BLOCK:no reading >&2; exit 1"}}}}}),
                        "read_file", {{"path", "secret.txt"}}, "BLOCKED by hook: no reading"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManagedRoad, AFailedRequestAndASilentStream) {
  fake_.on("POST", "/tai/v1/chat", fakes::Reply::json(401, R"({"error":{"code":"unauthorized","message":"no"}})"));
  const auto failed = run_failure(base_request());
  EXPECT_TRUE(failed.starts_with("Trellion AI error: tai: 401")) << failed;
  EXPECT_EQ(json::parse(events_named("agent-error").back().payload_json), failed);

  // A 200 that carries an error, or a gateway's page, fails the run as a failed status does.
  for (const auto& [reply, said] : std::vector<std::pair<fakes::Reply, std::string>>{
           {fakes::Reply::json(200, R"({"error":{"code":"overloaded","message":"try later"}})"),
            "Trellion AI error: tai: 200 overloaded: try later"},
           {fakes::Reply::text(200, "<!DOCTYPE html><title>Gateway</title>", "text/html"),
            "Trellion AI error: tai: json error: 200 OK: the answer was not understood (an HTML page)"}}) {
    fake_.on("POST", "/tai/v1/chat", reply);
    EXPECT_EQ(run_failure(base_request()), said);
    EXPECT_EQ(json::parse(events_named("agent-error").back().payload_json), said);
  }

  auto settings = run_settings();
  settings.managed_idle_timeout = 3s;
  set_run_settings(settings);
  fake_.on("POST", "/tai/v1/chat",
           fakes::Reply::stream({data_line({{"type", "content_delta"}, {"delta", {{"text", "a"}}}}),
                                 data_line({{"type", "content_delta"}, {"delta", {{"text", "b"}}}})})
               .pause_between(60s));
  EXPECT_EQ(run_failure(base_request()), "Trellion AI error: the stream sent nothing for 3 s");
}

}  // namespace
}  // namespace kestrune::commands::agent::session::testing
