// The Anthropic agent loop against a loopback Messages endpoint.

#include <gtest/gtest.h>

#include <thread>

#include "providers/anthropic/agent.h"
#include "providers/wire_text.h"
#include "provider_support.h"

namespace kestrune::providers::anthropic {
namespace {

using fakes::FakeServer;
using fakes::Reply;
using nlohmann::json;
using testing::Recorder;

json start(std::uint64_t input, std::string container = "") {
  json message = {{"id", "m"}, {"usage", {{"input_tokens", input}, {"cache_read_input_tokens", 1000},
                                          {"cache_creation_input_tokens", 50}}}};
  if (!container.empty()) message["container"] = {{"id", container}};
  return {{"type", "message_start"}, {"message", message}};
}
json text_block(int index, std::string text) {
  return {{"type", "content_block_delta"}, {"index", index}, {"delta", {{"type", "text_delta"}, {"text", text}}}};
}
json block_start(int index, json block) { return {{"type", "content_block_start"}, {"index", index}, {"content_block", block}}; }
json stop_reason(std::string reason, std::uint64_t output) {
  return {{"type", "message_delta"}, {"delta", {{"stop_reason", reason}}}, {"usage", {{"output_tokens", output}}}};
}
const json kStop = {{"type", "message_stop"}};

// A turn: optional text, optional tool calls (id, name), the stop reason.
Reply turn(std::string text, std::vector<std::pair<std::string, std::string>> calls, std::string reason,
           std::string container = "") {
  std::vector<json> events{start(100, container)};
  int index = 0;
  if (!text.empty()) {
    events.push_back(block_start(index, {{"type", "text"}}));
    events.push_back(text_block(index, text));
    events.push_back({{"type", "content_block_stop"}, {"index", index}});
    ++index;
  }
  for (const auto& [id, name] : calls) {
    events.push_back(block_start(index, {{"type", "tool_use"}, {"id", id}, {"name", name}}));
    events.push_back({{"type", "content_block_delta"}, {"index", index},
                      {"delta", {{"type", "input_json_delta"}, {"partial_json", "{\"path\":\"" + id + "\"}"}}}});
    events.push_back({{"type", "content_block_stop"}, {"index", index}});
    ++index;
  }
  events.push_back(stop_reason(reason, 20));
  events.push_back(kStop);
  auto body = testing::sse_body(events);
  return Reply::stream(fakes::split_every(body, 17));
}

TEST(AnthropicLoop, RunsToolsFeedsResultsBackAndPricesTheRun) {
  FakeServer server;
  server.on("POST", "/v1/messages",
            {turn("let me look", {{"tu_1", "read_file"}, {"tu_2", "broken"}}, "tool_use"), turn("done", {}, "end_turn")});
  Recorder recorder;
  recorder.answers["broken"] = "!no such file";
  auto request = recorder.request("claude-sonnet-4-6-snapshot");
  request.tools = {testing::sample_tool()};
  auto result = agent::run(std::move(request), "key-1", server.base_url());
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->text, "done");
  EXPECT_EQ(result->iterations, 2u);
  EXPECT_EQ(result->input_tokens, 2u * (100 + 1000 + 50));
  EXPECT_EQ(result->output_tokens, 40u);
  EXPECT_DOUBLE_EQ(result->cost_usd, price_tokens("claude-sonnet-4-6-snapshot", 200, 40, 2000, 100));
  EXPECT_TRUE(result->citations.empty());
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"usage:1:100:20", "text:let me look", "call:tu_1", "result:tu_1:ok:read_file",
                                      "call:tu_2", "result:tu_2:no such file", "usage:2:100:20", "text:done"}));
  ASSERT_EQ(recorder.tool_calls.size(), 2u);
  EXPECT_EQ(recorder.tool_calls[0].second, json({{"path", "tu_1"}}));

  auto requests = server.requests_to("POST", "/v1/messages");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("x-api-key"), std::nullopt);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer key-1");
  EXPECT_EQ(requests[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(requests[0].header("anthropic-beta"), std::nullopt);
  auto first = testing::body_of(requests[0]);
  EXPECT_EQ(first["stream"], true);
  EXPECT_EQ(first["system"][0]["cache_control"]["type"], "ephemeral");
  EXPECT_FALSE(first.contains("thinking"));
  EXPECT_EQ(first["tools"][0]["name"], "read_file");
  auto second = testing::body_of(requests[1]);
  ASSERT_EQ(second["messages"].size(), 3u);
  EXPECT_EQ(second["messages"][1]["role"], "assistant");
  EXPECT_EQ(second["messages"][1]["content"][1]["type"], "tool_use");
  EXPECT_EQ(second["messages"][2]["content"],
            json::parse(R"([{"content":"ok:read_file","tool_use_id":"tu_1","type":"tool_result"},
                            {"content":"no such file","is_error":true,"tool_use_id":"tu_2","type":"tool_result"}])"));
}

TEST(AnthropicLoop, StopReasonsDecideWhatRuns) {
  struct Case {
    std::string reason;
    std::size_t requests;
    std::size_t tool_calls;
  };
  for (const auto& c : std::vector<Case>{{"end_turn", 1, 0}, {"max_tokens", 2, 1}, {"pause_turn", 2, 0}}) {
    FakeServer server;
    server.on("POST", "/v1/messages", {turn("a", {{"tu_1", "read_file"}}, c.reason), turn("b", {}, "end_turn")});
    Recorder recorder;
    auto result = agent::run(recorder.request("claude-x"), "k", server.base_url());
    ASSERT_TRUE(result) << c.reason;
    EXPECT_EQ(server.requests().size(), c.requests) << c.reason;
    EXPECT_EQ(recorder.tool_calls.size(), c.tool_calls) << c.reason;
    if (c.reason == "pause_turn") {
      auto next = testing::body_of(server.requests()[1]);
      EXPECT_EQ(next["messages"].back()["role"], "assistant");
    }
  }
}

TEST(AnthropicLoop, RetriesWithFixedWaitsAndFailsAfterThree) {
  FakeServer server;
  auto broken = Reply::stream({"data: {\"type\":\"message_start\",\"message\":{}}\n"}).cut();
  server.on("POST", "/v1/messages",
            {Reply::json(529, R"({"type":"error","error":{"type":"overloaded_error"}})"), broken, turn("ok", {}, "end_turn")});
  Recorder recorder;
  auto result = agent::run(recorder.request("claude-x"), "k", server.base_url());
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->text, "ok");
  EXPECT_EQ(recorder.waits, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(3), std::chrono::seconds(6)}));

  FakeServer failing;
  failing.on("POST", "/v1/messages",
             {turn("first", {{"tu_1", "read_file"}}, "tool_use"), Reply::text(500, std::string(600, 'e'))});
  Recorder second;
  auto failed = agent::run(second.request("claude-x"), "k", failing.base_url());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ProviderError::Kind::Network);
  EXPECT_EQ(failed.error().message,
            "Anthropic API failed after retries: Anthropic API error 500 Internal Server Error: " + std::string(600, 'e'));
  // The finished first turn is still accounted for.
  ASSERT_TRUE(failed.error().spent);
  EXPECT_EQ(failed.error().spent->input_tokens, 1150u);
  EXPECT_EQ(failing.requests().size(), 4u);
}

TEST(AnthropicLoop, ErrorBodiesOfEveryShapeGiveTheProvidersMessageOrTheStatusText) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  struct Case {
    Reply reply;
    std::string error;
    ProviderError::Kind kind = ProviderError::Kind::Network;
  };
  // Every status is re-sent alike, waiting 3 s and 6 s whatever the answer asks. A refusal met
  // every time is the service's words; the rest is summed up as a network failure.
  const std::string retried = "Anthropic API failed after retries: ";
  const auto refused = ProviderError::Kind::Other;
  std::vector<Case> cases{
      {Reply::json(400, R"({"type":"error","error":{"message":"bad"}})"), "Anthropic API error 400 Bad Request: bad",
       refused},
      {Reply::json(404, R"({"type":"error","error":{"message":"model: x"}})"), "Anthropic API error 404 Not Found: model: x",
       refused},
      {Reply::text(502, "<html><body>Bad gateway</body></html>", "text/html"), retried + "Anthropic API error 502 Bad Gateway"},
      {Reply::text(503, ""), retried + "Anthropic API error 503 Service Unavailable"},
      {Reply::text(500, std::string(2000, 'z')).cut(), retried + "Anthropic API error 500 Internal Server Error"},
      {Reply::text(408, "late"), retried + "Anthropic API error 408 Request Timeout: late"},
      {Reply::text(429, "slow down").header("Retry-After", "600"),
       retried + "Anthropic API error 429 Too Many Requests: slow down"}};
  for (auto& c : cases) {
    FakeServer server;
    server.on("POST", "/v1/messages", c.reply);
    Recorder recorder;
    auto result = agent::run(recorder.request("claude-x"), "k", server.base_url());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_EQ(result.error().message, c.error);
    EXPECT_EQ(recorder.waits, (std::vector<milliseconds>{seconds(3), seconds(6)})) << c.error;
    EXPECT_EQ(server.requests().size(), 3u);
  }
}

TEST(AnthropicLoop, AStreamErrorEventFailsTheAttempt) {
  FakeServer server;
  auto error_stream = testing::sse_body({start(1), {{"type", "error"}, {"error", {{"message", "Overloaded"}}}}});
  server.on("POST", "/v1/messages", Reply::stream({error_stream}));
  Recorder recorder;
  auto result = agent::run(recorder.request("claude-x"), "k", server.base_url());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Anthropic API failed after retries: Stream error: Overloaded");
}

TEST(AnthropicLoop, KeyLimitThinkingAndSkills) {
  Recorder recorder;
  auto no_key = agent::run(recorder.request("claude-x", 0), "", "http://127.0.0.1:1");
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error().display(), "Auth error: ANTHROPIC_API_KEY not configured");
  auto nothing = agent::run(recorder.request("claude-x", 0), "k", "http://127.0.0.1:1");
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->iterations, 0u);
  EXPECT_EQ(nothing->cost_usd, 0);

  FakeServer server;
  server.on("POST", "/v1/messages",
            {turn("", {{"tu_1", "read_file"}}, "tool_use", "cont_9"), turn("fin", {}, "end_turn")});
  auto request = recorder.request("claude-opus-4-6");
  request.skills = {{"pptx", "anthropic", std::nullopt}};
  auto result = agent::run(std::move(request), "k", server.base_url());
  ASSERT_TRUE(result);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("anthropic-beta"), "code-execution-2025-08-25,skills-2025-10-02");
  auto first = testing::body_of(requests[0]);
  EXPECT_EQ(first["thinking"], json({{"type", "adaptive"}}));
  EXPECT_EQ(first["tools"], json::array({{{"type", "code_execution_20250825"}, {"name", "code_execution"}}}));
  EXPECT_FALSE(first["container"].contains("id"));
  EXPECT_EQ(first["container"]["skills"][0]["version"], "latest");
  EXPECT_EQ(testing::body_of(requests[1])["container"]["id"], "cont_9");

  FakeServer plain;
  plain.on("POST", "/v1/messages", turn("x", {}, "end_turn"));
  ASSERT_TRUE(agent::run(recorder.request("claude-opus-4-6-20260101"), "k", plain.base_url()));
  EXPECT_FALSE(testing::body_of(plain.requests()[0]).contains("thinking"));
}

// A skill's turn as the service streams it: text, the container's call of its own bash and that
// call's result, a text block left empty, and a call of one of our tools. The next request is
// judged by the fake as the service judges it: an empty text block or a result without its call
// is refused on every attempt.
TEST(AnthropicLoop, AContainerTurnGoesBackAsTheServiceSentIt) {
  const json call = {{"type", "server_tool_use"}, {"id", "srvtoolu_1"}, {"name", "bash_code_execution"}, {"input", json::object()}};
  const json result = {{"type", "bash_code_execution_tool_result"}, {"tool_use_id", "srvtoolu_1"},
                       {"content", {{"type", "bash_code_execution_result"}, {"stdout", "ok"}, {"stderr", ""},
                                    {"return_code", 0}, {"content", json::array()}}}};
  const std::vector<json> events{
      start(100, "cont_1"),
      block_start(0, {{"type", "text"}, {"text", ""}}), text_block(0, "Working."), {{"type", "content_block_stop"}, {"index", 0}},
      block_start(1, call),
      {{"type", "content_block_delta"}, {"index", 1}, {"delta", {{"type", "input_json_delta"}, {"partial_json", "{\"command\":\"ls\"}"}}}},
      {{"type", "content_block_stop"}, {"index", 1}},
      block_start(2, result), {{"type", "content_block_stop"}, {"index", 2}},
      block_start(3, {{"type", "text"}, {"text", ""}}), {{"type", "content_block_stop"}, {"index", 3}},
      block_start(4, {{"type", "tool_use"}, {"id", "tu_1"}, {"name", "read_file"}, {"input", json::object()}}),
      {{"type", "content_block_delta"}, {"index", 4}, {"delta", {{"type", "input_json_delta"}, {"partial_json", "{\"path\":\"a\"}"}}}},
      {{"type", "content_block_stop"}, {"index", 4}},
      stop_reason("tool_use", 20), kStop};
  FakeServer server;
  server.on("POST", "/v1/messages", {Reply::stream(fakes::split_every(testing::sse_body(events), 23)), turn("done", {}, "end_turn")});
  Recorder recorder;
  auto request = recorder.request("claude-sonnet-4-6-snapshot");
  request.tools = {testing::sample_tool()};
  request.skills = {{"pptx", "anthropic", std::nullopt}};
  auto outcome = agent::run(std::move(request), "k", server.base_url());
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->text, "done");
  auto requests = server.requests_to("POST", "/v1/messages");
  ASSERT_EQ(requests.size(), 2u);
  json sent_call = call;
  sent_call["input"] = {{"command", "ls"}};
  EXPECT_EQ(testing::body_of(requests[1])["messages"][1]["content"],
            json::array({{{"type", "text"}, {"text", "Working."}}, sent_call, result,
                         {{"type", "tool_use"}, {"id", "tu_1"}, {"name", "read_file"}, {"input", {{"path", "a"}}}}}));
}

TEST(AnthropicLoop, AStopDuringTheRetryWaitEndsTheRunAtOnce) {
  FakeServer server;
  server.on("POST", "/v1/messages", Reply::text(503, "busy"));
  Recorder recorder;
  std::stop_source stop;
  auto request = recorder.request("claude-x");
  request.control.stop = stop.get_token();
  request.control.wait = {};  // the real wait, which the stop must cut short
  std::thread stopper([&] {
    server.wait_for_requests(1, std::chrono::seconds(10));
    stop.request_stop();
  });
  auto started = std::chrono::steady_clock::now();
  auto result = agent::run(std::move(request), "k", server.base_url());
  stopper.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ProviderError::Kind::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace kestrune::providers::anthropic
