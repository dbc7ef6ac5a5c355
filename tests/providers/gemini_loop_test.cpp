// The Gemini agent loop over the streamed generate-content interface, with its context cache.

#include <gtest/gtest.h>

#include "providers/google/agent.h"
#include "provider_support.h"

namespace kestrune::providers::google {
namespace {

using fakes::FakeServer;
using fakes::Reply;
using nlohmann::json;
using testing::Recorder;

Reply gemini_stream(std::vector<json> parts, std::vector<std::string> uris = {}) {
  json candidate = {{"content", {{"role", "model"}, {"parts", parts}}}};
  if (!uris.empty()) {
    auto chunks = json::array();
    for (auto& uri : uris) chunks.push_back({{"web", {{"uri", uri}, {"title", "t"}}}});
    candidate["groundingMetadata"] = {{"groundingChunks", chunks}};
  }
  auto body = testing::sse_body({{{"candidates", json::array({candidate})}},
                                 {{"usageMetadata", {{"promptTokenCount", 30}, {"candidatesTokenCount", 4}}}}});
  body += "data: {\"usageMetadata\":{\"promptTokenCount\":99";  // cut short: not read
  return Reply::stream(fakes::split_every(body, 3));
}

const std::string kPath = "/v1beta/models/gemini-2.5-pro:streamGenerateContent";

TEST(GeminiLoop, TurnsCallsCitationsAndSplitCharacters) {
  FakeServer server;
  server.on("POST", kPath,
            {gemini_stream({{{"text", "héllo "}}, {{"text", "wörld"}},
                            {{"functionCall", {{"name", "read_file"}, {"args", {{"path", "a"}}}}}},
                            {{"functionCall", {{"name", "read_file"}}}}, {{"functionCall", {{"args", json::object()}}}}},
                           {"https://a", "https://b"}),
             gemini_stream({{{"text", ""}}})});
  Recorder recorder;
  auto request = recorder.request("gemini-2.5-pro", 1);
  request.max_iterations = 5;
  request.tools = {testing::sample_tool()};
  auto result = agent::run(std::move(request), "gk", server.base_url());
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->text, "héllo wörld");
  EXPECT_EQ(result->citations, (std::vector<std::string>{"https://a", "https://b"}));
  EXPECT_EQ(result->input_tokens, 60u);
  EXPECT_EQ(result->iterations, 2u);
  ASSERT_EQ(recorder.tool_calls.size(), 2u);
  EXPECT_EQ(recorder.tool_calls[1].second, json::object());
  EXPECT_EQ(recorder.events[2], "call:read_file");

  auto requests = server.requests_to("POST", kPath);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, kPath + "?alt=sse");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer gk");  // a relay address, not Google's
  auto first = testing::body_of(requests[0]);
  EXPECT_EQ(first["tools"][0], json({{"google_search", json::object()}}));
  EXPECT_EQ(first["systemInstruction"]["parts"][0]["text"], "be brief");
  auto second = testing::body_of(requests[1]);
  ASSERT_EQ(second["contents"].size(), 3u);
  EXPECT_EQ(second["contents"][1]["parts"].size(), 3u);
  EXPECT_EQ(second["contents"][2]["parts"][0]["functionResponse"]["response"]["result"], "ok:read_file");
  // The proxy address allows no cache.
  EXPECT_TRUE(server.requests_to("POST", "/v1beta/cachedContents").empty());
}

TEST(GeminiLoop, CachesTheSystemPromptOnGoogleHostsAndDeletesIt) {
  FakeServer server;
  auto settings = provider_settings();
  settings.gemini_api_host = "127.0.0.1";
  settings.google_api_domain = "127.0.0.1";
  set_provider_settings(settings);
  server.on("POST", "/v1beta/cachedContents",
            Reply::json(200, R"({"name":"cachedContents/abc","usageMetadata":{"totalTokenCount":1500}})"));
  server.on("DELETE", "/v1beta/cachedContents/abc", Reply::json(200, "{}"));
  server.on("POST", kPath, gemini_stream({{{"text", "done"}}}));
  Recorder recorder;
  auto request = recorder.request("gemini-2.5-pro", 3);
  request.system_prompt = std::string(4093, 's');
  auto result = agent::run(std::move(request), "gk", server.base_url());
  set_provider_settings(ProviderSettings::from_environment());
  ASSERT_TRUE(result) << result.error().display();
  auto create = server.requests_to("POST", "/v1beta/cachedContents");
  ASSERT_EQ(create.size(), 1u);
  EXPECT_EQ(create[0].header("x-goog-api-key"), "gk");
  auto create_body = testing::body_of(create[0]);
  EXPECT_EQ(create_body["model"], "models/gemini-2.5-pro");
  EXPECT_EQ(create_body["ttl"], "600s");
  auto turn = testing::body_of(server.requests_to("POST", kPath)[0]);
  EXPECT_EQ(turn["cachedContent"], "cachedContents/abc");
  EXPECT_FALSE(turn.contains("systemInstruction"));
  EXPECT_EQ(server.requests_to("DELETE", "/v1beta/cachedContents/abc").size(), 1u);

  // 4092 bytes estimate 1023 tokens: no cache.
  FakeServer small;
  set_provider_settings(settings);
  small.on("POST", kPath, gemini_stream({{{"text", "done"}}}));
  auto small_request = recorder.request("gemini-2.5-pro", 3);
  small_request.system_prompt = std::string(4092, 's');
  ASSERT_TRUE(agent::run(std::move(small_request), "gk", small.base_url()));
  set_provider_settings(ProviderSettings::from_environment());
  EXPECT_TRUE(small.requests_to("POST", "/v1beta/cachedContents").empty());
}

TEST(GeminiLoop, ARefusedRequestIsReSentLikeAnyStatus) {
  FakeServer server;
  server.on("POST", kPath, Reply::text(400, "bad request"));
  Recorder recorder;
  auto result = agent::run(recorder.request("gemini-2.5-pro"), "gk", server.base_url());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(),
            "Network error: Gemini API failed after retries: Network error: Gemini API error 400 Bad Request");
  EXPECT_EQ(recorder.waits, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(3), std::chrono::seconds(6)}));
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(agent::run(recorder.request("gemini-x"), "", server.base_url()).error().display(),
            "Auth error: GEMINI_API_KEY not configured");
}

// A chunk whose "error" holds nothing ("error": null, {}, "") reports no error: its text is read
// and the turn ends on one send, as the stray-line rule counts only an error with something in it.
TEST(GeminiLoop, AnEmptyErrorInAChunkIsNoError) {
  for (const json& empty : {json(nullptr), json::object(), json("")}) {
    FakeServer server;
    json chunk = {{"candidates", json::array({{{"content", {{"role", "model"}, {"parts", json::array({{{"text", "fine"}}})}}}}})},
                  {"error", empty}};
    server.on("POST", kPath, Reply::stream({testing::sse_body({chunk})}));
    Recorder recorder;
    auto result = agent::run(recorder.request("gemini-2.5-pro"), "gk", server.base_url());
    ASSERT_TRUE(result) << empty.dump() << ": " << result.error().display();
    EXPECT_EQ(result->text, "fine") << empty.dump();
    EXPECT_EQ(server.requests().size(), 1u) << empty.dump();
  }
  // One with something in it still fails the attempt.
  FakeServer server;
  server.on("POST", kPath, Reply::stream({testing::sse_body({json{{"error", {{"message", "quota"}}}}})}));
  Recorder recorder;
  auto result = agent::run(recorder.request("gemini-2.5-pro"), "gk", server.base_url());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().display().find("quota"), std::string::npos) << result.error().display();
}

}  // namespace
}  // namespace kestrune::providers::google
