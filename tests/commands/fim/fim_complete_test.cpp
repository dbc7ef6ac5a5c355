// Fill-in-the-middle through the headless shell: the managed road against a fake of the maker's
// service, the direct road against a fake of the FIM address in the completions format.
#include "commands/fim/fim_complete.h"

#include "commands/model_service_fixture.h"

namespace kestrune::commands::fim {
namespace {

using nlohmann::json;
using fakes::Reply;
using testing::service_reply;
using namespace std::chrono_literals;

// Each test here starts with the FIM address already pointing at the fake, so a test only has to
// choose its road: `use_managed_service()` for the managed one, or a Gemini key for the direct
// one.
class FimComplete : public testing::ModelServiceTest {
 protected:
  // The base set-up runs first, and only then is `fake_` asked for its address.
  void SetUp() override {
    ModelServiceTest::SetUp();
    set_fim_base_url(fake_.base_url());
  }
};

constexpr std::string_view kPath = "/v1/fim/completions";

// On the managed road prefix and suffix are folded into a single user message. An empty suffix
// still leaves its marker in place, so the markers always come as three here.
TEST_F(FimComplete, ManagedRoadWrapsTheGapInMarkers) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/chat", Reply::json(200, service_reply(" x + 1\n")));
  // A stop list is passed in, yet the body checked below has no `stop` member. The comparison
  // covers the whole body, so forwarding it would fail the test.
  auto reply = invoke("fim_complete", {{"prefix", "def f(x):\n  return"}, {"suffix", ""}, {"stop", {"END"}}});
  ASSERT_TRUE(reply.ok) << reply.json;
  // The reply is compared as text, which pins member order as well as values. The leading space
  // and the final newline of the completion must come through untrimmed.
  EXPECT_EQ(reply.json, R"({"completion":" x + 1\n","inputTokens":12,"outputTokens":5})");
  EXPECT_EQ(sent_body("/tai/v1/chat"),
            json::parse(R"({"model":"codestral-2","messages":[{"role":"user","content":)"
                        R"("<|fim_prefix|>def f(x):\n  return<|fim_suffix|><|fim_middle|>"}],)"
                        R"("temperature":0.0,"max_tokens":128})"));
  const auto usage = rows("SELECT source, model FROM usage");
  ASSERT_EQ(usage.size(), 1U);
  EXPECT_EQ(usage[0], json({{"source", "fim"}, {"model", "codestral-2"}}));
  // Registering the same route again replaces the successful answer, so the next call meets the
  // 401. The usage row was counted before this point.
  fake_.on("POST", "/tai/v1/chat", Reply::json(401, R"({"error":"no"})"));
  EXPECT_TRUE(failure("fim_complete", {{"prefix", "a"}, {"suffix", "b"}}).starts_with("Trellion AI FIM error: "));
}

TEST_F(FimComplete, DirectRoadPostsTheCompletionsFormat) {
  // A key alone, without the managed service switched on, selects the direct road.
  app_->state->gemini_api_key->set("gem-key");
  // The replies are handed out one per request, in this order, so the three calls below must keep
  // theirs.
  fake_.on("POST", std::string(kPath),
           {Reply::json(200, R"({"choices":[{"text":"middle"}],"usage":{"prompt_tokens":7,"completion_tokens":2}})"),
            Reply::json(200, R"({"choices":[]})"),
            Reply::json(200, R"({"choices":[{"text":3}],"usage":{"prompt_tokens":1.5,"completion_tokens":-2}})")});
  // No stop is given, and the body then carries the default of one blank line. `maxTokens` arrives
  // in camel case and leaves as `max_tokens`.
  auto reply = invoke("fim_complete", {{"prefix", "a"}, {"suffix", ""}, {"model", "m1"}, {"maxTokens", 9},
                                       {"temperature", 0.25}});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, R"({"completion":"middle","inputTokens":7,"outputTokens":2})");
  const auto sent = fake_.requests_to("POST", kPath);
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer gem-key");
  EXPECT_EQ(json::parse(sent[0].body), json::parse(R"({"model":"m1","prompt":"a","suffix":"","max_tokens":9,)"
                                                   R"("temperature":0.25,"stop":["\n\n"]})"));
  // An explicit empty stop list is sent on as empty; the default replaces only an absent one. The
  // index 1 below picks the second request to this path.
  reply = invoke("fim_complete", {{"prefix", "a"}, {"suffix", "b"}, {"stop", json::array()}});
  EXPECT_EQ(reply.json, R"({"completion":"","inputTokens":0,"outputTokens":0})");
  EXPECT_EQ(sent_body(kPath, 1)["stop"], json::array());
  // The third reply has the wrong types: a number as text, a fractional and a negative token
  // count. They read as an empty completion and zeros, not as a failure.
  reply = invoke("fim_complete", {{"prefix", "a"}, {"suffix", "b"}});
  EXPECT_EQ(reply.json, R"({"completion":"","inputTokens":0,"outputTokens":0})");
  EXPECT_EQ(rows("SELECT * FROM usage").size(), 3U);  // empty completions are successes too
}

TEST_F(FimComplete, DirectRoadFailures) {
  // This must come before the key is set, because neither road is available only until then.
  EXPECT_EQ(failure("fim_complete", {{"prefix", "a"}, {"suffix", "b"}}),
            "API key required for FIM completions (configure Gemini key or enable managed mode)");
  app_->state->gemini_api_key->set("fim-key");
  fake_.on("POST", std::string(kPath),
           {Reply::json(401, R"({"error":"bad key fim-key"})"), Reply::text(200, "<html>", "text/html"),
            // Status and headers, then half the body and a closed connection.
            Reply::json(401, R"({"error":"bad key fim-key"})").cut(),
            // Far past the request's five seconds; the answer comes when the fake stops.
            Reply::json(200, R"({"choices":[{"text":"x"}]})").cut(), Reply::json(200, "{}").after(2min)});
  // The service echoes the key in its message, and the caller must see `***` in its place.
  EXPECT_EQ(failure("fim_complete", {{"prefix", "a"}, {"suffix", "b"}}), "FIM API error 401 Unauthorized: bad key ***");
  EXPECT_EQ(failure("fim_complete", {{"prefix", "a"}, {"suffix", "b"}}),
            "Failed to parse FIM response: 200 OK: the answer was not understood (an HTML page)");
  // The body broke off halfway, so there is no message to read from it and the status text is
  // repeated instead. The same cut under a 200 is reported as a parse failure by the next call.
  EXPECT_EQ(failure("fim_complete", {{"prefix", "a"}, {"suffix", "b"}}), "FIM API error 401 Unauthorized: Unauthorized");
  EXPECT_TRUE(failure("fim_complete", {{"prefix", "a"}, {"suffix", "b"}}).starts_with("Failed to parse FIM response: "));
  // The fifth reply is held back for two minutes, so this call ends through the request's own time
  // limit.
  EXPECT_TRUE(failure("fim_complete", {{"prefix", "a"}, {"suffix", "b"}}).starts_with("FIM request failed: "));
  // JSON that is no object holds no completion, rather than an empty one.
  for (const std::string body : {"[]", "null", "\"ok\"", "42"}) {
    fake_.on("POST", std::string(kPath), Reply::json(200, body));
    EXPECT_EQ(failure("fim_complete", {{"prefix", "a"}, {"suffix", "b"}}),
              "Failed to parse FIM response: 200 OK: the answer was not understood (unexpected JSON)")
        << body;
  }
  // None of the failures above may leave a usage row, whereas even empty completions are counted.
  EXPECT_TRUE(rows("SELECT * FROM usage").empty());
  // The suffix is required although it may be empty: leaving it out fails on the arguments.
  EXPECT_TRUE(failure("fim_complete", {{"prefix", "a"}}).starts_with("invalid args `request` for command `fim_complete`: "));
}

}  // namespace
}  // namespace kestrune::commands::fim
