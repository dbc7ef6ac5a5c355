// Every road puts a model's tool call to the user the same way: the real Anthropic, OpenAI and
// Gemini loops against a loopback provider that asks for `execute_command touch x`.
#include <future>

#include "commands/agent/session/agent_session_fixture.h"
#include "commands/agent/session/session_run.h"
#include "records/records.h"

namespace kestrune::commands::agent::session::testing {
namespace {

std::string sse_events(const std::vector<json>& events, bool named) {
  std::string body;
  for (const auto& event : events) {
    if (named) body += "event: " + event["type"].get<std::string>() + "\n";
    body += "data: " + event.dump() + "\n\n";
  }
  return body;
}

const json kTouch = {{"command", "touch"}, {"args", {"x"}}};

fakes::Reply anthropic_reply(bool with_call) {
  std::vector<json> events{{{"type", "message_start"}, {"message", {{"id", "m"}, {"usage", {{"input_tokens", 10}}}}}}};
  if (with_call) {
    events.push_back({{"type", "content_block_start"},
                      {"index", 0},
                      {"content_block", {{"type", "tool_use"}, {"id", "tu_1"}, {"name", "execute_command"}}}});
    events.push_back({{"type", "content_block_delta"},
                      {"index", 0},
                      {"delta", {{"type", "input_json_delta"}, {"partial_json", kTouch.dump()}}}});
  } else {
    events.push_back({{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}}}});
    events.push_back(
        {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", "done"}}}});
  }
  events.push_back({{"type", "content_block_stop"}, {"index", 0}});
  events.push_back({{"type", "message_delta"},
                    {"delta", {{"stop_reason", with_call ? "tool_use" : "end_turn"}}},
                    {"usage", {{"output_tokens", 5}}}});
  events.push_back({{"type", "message_stop"}});
  return fakes::Reply::stream({sse_events(events, true)});
}

fakes::Reply openai_reply(bool with_call) {
  json output = json::array();
  if (with_call) {
    output.push_back(
        {{"type", "function_call"}, {"call_id", "call_1"}, {"name", "execute_command"}, {"arguments", kTouch.dump()}});
  } else {
    output.push_back({{"type", "message"},
                      {"role", "assistant"},
                      {"content", json::array({{{"type", "output_text"}, {"text", "done"}}})}});
  }
  const json response = {{"status", "completed"},
                         {"output", output},
                         {"usage", {{"input_tokens", 10}, {"output_tokens", 5}, {"total_tokens", 15}}}};
  return fakes::Reply::stream(
      {sse_events({{{"type", "response.completed"}, {"response", response}}}, false) + "data: [DONE]\n\n"});
}

fakes::Reply gemini_reply(bool with_call) {
  const json part = with_call ? json{{"functionCall", {{"name", "execute_command"}, {"args", kTouch}}}}
                              : json{{"text", "done"}};
  const json chunk = {{"candidates", json::array({{{"content", {{"role", "model"}, {"parts", json::array({part})}}}}})},
                      {"usageMetadata", {{"promptTokenCount", 10}, {"candidatesTokenCount", 5}}}};
  return fakes::Reply::stream({sse_events({chunk}, false)});
}

struct RoadCase {
  const char* name;
  const char* model;
  const char* path;
  runtime::TextSlot state::AppState::*key;
  fakes::Reply (*reply)(bool with_call);
  bool approve;
};

class RoadPermissions : public AgentSession, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(RoadPermissions, ATouchIsAskedForAndTheAnswerHolds) {
  const auto& c = GetParam();
  auto settings = run_settings();
  settings.approval_timeout = 60s;
  set_run_settings(settings);
  app_->state->permission_channel->set_mode(state::PermissionMode::standard);
  (app_->state.get()->*c.key)->set("provider-key");
  fake_.on("POST", c.path, {c.reply(true), c.reply(false)});
  auto request = base_request();
  request["model"] = c.model;
  auto running = std::async(std::launch::async, [&] { return run_request(request); });
  auto asked = app_->shell->wait_for_event("agent-permission-request", 60s);
  ASSERT_TRUE(asked);
  auto question = json::parse(asked->payload_json);
  EXPECT_EQ(question["toolName"], "execute_command");
  EXPECT_EQ(question["preview"], "touch x");
  auto reply = invoke("agent_permission_response", {{"response",
                                                     {{"requestId", question["requestId"]},
                                                      {"approved", c.approve},
                                                      {"remember", false}}}});
  EXPECT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(running.get()["finalContent"], "done");
  EXPECT_EQ(std::filesystem::exists(std::filesystem::path(project_) / "x"), c.approve) << fake_.requests_to("POST", c.path).back().body;
  auto sent = fake_.requests_to("POST", c.path);
  ASSERT_EQ(sent.size(), 2U);
  const bool told_denied = sent[1].body.find("User denied permission to execute execute_command.") != std::string::npos;
  EXPECT_EQ(told_denied, !c.approve) << sent[1].body;
  if (!c.approve) {
    handle_->background_writes().wait();
    EXPECT_EQ(rows("SELECT tool FROM activity WHERE category = 'tool_denied'").size(), 1U);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, RoadPermissions,
    ::testing::Values(
        RoadCase{"claude_denied", "claude-sonnet-4-5-20250929", "/v1/messages", &state::AppState::anthropic_api_key,
                 &anthropic_reply, false},
        RoadCase{"claude_approved", "claude-sonnet-4-5-20250929", "/v1/messages", &state::AppState::anthropic_api_key,
                 &anthropic_reply, true},
        RoadCase{"gpt_denied", "gpt-5", "/v1/responses", &state::AppState::openai_api_key, &openai_reply, false},
        RoadCase{"gpt_approved", "gpt-5", "/v1/responses", &state::AppState::openai_api_key, &openai_reply, true},
        RoadCase{"gemini_denied", "gemini-2.5-pro", "/v1beta/models/gemini-2.5-pro:streamGenerateContent",
                 &state::AppState::gemini_api_key, &gemini_reply, false},
        RoadCase{"gemini_approved", "gemini-2.5-pro", "/v1beta/models/gemini-2.5-pro:streamGenerateContent",
                 &state::AppState::gemini_api_key, &gemini_reply, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A paired device's request brings hooks of its own; none of them runs, the local run's do.
TEST_F(AgentSession, ARemoteRequestsHooksNeverRun) {
  struct Case {
    RequestOrigin origin;
    bool hook_ran;
  };
  for (const auto& c : {Case{RequestOrigin::page, true}, Case{RequestOrigin::remote, false}}) {
    fake_.on("POST", "/v1/responses",
             fakes::Reply::stream({completed_stream(completed_response("r", json::array({text_item("ok")})))}));
    const auto marker = std::filesystem::path(project_) / "hook-ran";
    std::filesystem::remove(marker);
    auto request = base_request();
    request["hooks"] = json::array({{{"name", "mark"},
                                     {"enabled", true},
                                     {"trigger", "session_end"},
                                     {"action", {{"type", "command"}, {"command", "touch hook-ran"}}}}});
    auto decoded = records::from_json<AgentRequest>(request);
    ASSERT_TRUE(decoded) << decoded.error();
    auto answer = run_agent_session(std::move(*decoded), app_->state, app_->state->permission_channel,
                                    app_->shell->app_ptr(), c.origin);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(std::filesystem::exists(marker), c.hook_ran) << static_cast<int>(c.origin);
  }
}

}  // namespace
}  // namespace kestrune::commands::agent::session::testing
