#include "tool_structured_output/structured_output.h"

#include <gtest/gtest.h>

#include "fakes/fake_server.h"
#include "tool_text_gen/text_gen.h"

namespace tool_structured_output {
namespace {

using kestrune::fakes::FakeServer;
using kestrune::fakes::Reply;
using nlohmann::json;

class StructuredOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text_gen::Endpoints aimed;
    aimed.openai = aimed.xai = aimed.gemini = server_.base_url();
    text_gen::set_endpoints(aimed);
  }
  FakeServer server_;
};

TEST_F(StructuredOutputTest, QuizTemplateOverOpenAi) {
  server_.on("POST", "/v1/chat/completions",
             Reply::json(200, R"({"model":"gpt-4.1-mini-2025","choices":[{"message":{"content":"{\"title\":\"t\"}"}}],
               "usage":{"prompt_tokens":9,"completion_tokens":2}})"));
  auto result = StructuredOutputTool::execute({.text = "volcanoes", .provider = "openai", .api_key = "k",
                                               .template_name = "quiz",
                                               .variables = std::map<std::string, std::string>{{"difficulty", "hard"}}});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->data, json::parse(R"({"title":"t"})"));
  EXPECT_EQ(result->model, "gpt-4.1-mini-2025");
  EXPECT_EQ(result->input_tokens, 9u);
  const auto sent = server_.requests_to("POST", "/v1/chat/completions").back();
  EXPECT_EQ(sent.header("Authorization"), "Bearer k");
  EXPECT_NE(sent.body.find("\"temperature\":0.20000000298023224"), std::string::npos);
  const json body = json::parse(sent.body);
  const std::string message = body["messages"][0]["content"];
  EXPECT_TRUE(message.starts_with("You are a quiz generator creating hard difficulty questions. Question types: "
                                  "multiple-choice."))
      << message;
  EXPECT_TRUE(message.ends_with("\n\nUser request: volcanoes"));
  EXPECT_EQ(body["response_format"]["type"], "json_schema");
  EXPECT_EQ(body["response_format"]["json_schema"]["name"], "quiz");
  EXPECT_EQ(body["response_format"]["json_schema"]["strict"], true);
  EXPECT_EQ(body["max_tokens"], 8192);
}

TEST_F(StructuredOutputTest, GeminiWithoutSchemaAndNullAnswers) {
  const std::string path = "/v1beta/models/gemini-2.5-flash:generateContent";
  server_.on("POST", path, Reply::json(200, R"({"candidates":[{"content":{"parts":[{"text":"[1,2]"}]}}]})"));
  auto result = StructuredOutputTool::execute({.text = "hi {who}", .provider = "gemini", .api_key = "g",
                                               .variables = std::map<std::string, std::string>{{"who", "Ana"}}});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->data, json::parse("[1,2]"));
  EXPECT_EQ(result->input_tokens, 0u);
  const auto sent = server_.requests_to("POST", path).back();
  EXPECT_EQ(sent.target, path);
  EXPECT_EQ(sent.header("x-goog-api-key"), "g");
  const json body = json::parse(sent.body);
  EXPECT_FALSE(body["generationConfig"].contains("responseSchema"));
  EXPECT_EQ(body["contents"][0]["parts"][0]["text"], "hi Ana");

  server_.on("POST", "/v1/chat/completions", Reply::json(200, R"({"choices":[{"message":{"content":null}}]})"));
  auto empty = StructuredOutputTool::execute({.text = "x", .provider = "xai", .api_key = "k"});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->data, json::object());
  EXPECT_EQ(json::parse(server_.requests().back().body)["response_format"], json::parse(R"({"type":"json_object"})"));
}

TEST_F(StructuredOutputTest, Failures) {
  ::unsetenv("OPENAI_API_KEY");
  struct Case {
    StructuredOutputInput input;
    std::string message;
  };
  server_.on("POST", "/v1/chat/completions", Reply::json(429, R"({"error":{"message":"slow"}})"));
  const std::vector<Case> cases = {
      {{.text = "x", .provider = "google", .template_name = "nope"},
       "Unknown structured template 'nope'. Available: [\"product-listing\", \"meeting-notes\", \"invoice\", "
       "\"resume-parse\", \"sentiment\", \"entity-extraction\", \"classification\", \"code-review\", \"api-spec\", "
       "\"recipe\", \"lesson-plan\", \"quiz\"]"},
      {{.text = "x", .provider = "Gemini"}, "Unknown provider 'Gemini': expected 'xai', 'gemini', or 'openai'"},
      {{.text = "x", .provider = "openai"}, "OPENAI_API_KEY not set and no api_key provided"},
      {{.text = "x", .provider = "openai", .api_key = "k"}, "OpenAI API error (429 Too Many Requests): slow"},
  };
  for (const auto& c : cases) EXPECT_EQ(StructuredOutputTool::execute(c.input).error().message, c.message);
  server_.on("POST", "/v1/chat/completions", Reply::json(401, R"({"error":{"message":"Incorrect key ok-echo-7"}})"));
  EXPECT_EQ(StructuredOutputTool::execute({.text = "x", .provider = "openai", .api_key = "ok-echo-7"}).error().message,
            "OpenAI API error (401 Unauthorized): Incorrect key ***");
  server_.on("POST", "/v1/chat/completions", Reply::text(429, "slow down"));
  EXPECT_EQ(StructuredOutputTool::execute({.text = "x", .provider = "openai", .api_key = "k"}).error().message,
            "Failed to parse OpenAI response");
  // An answer cut short after its status was sent: unreadable, not "Failed to call".
  server_.on("POST", "/v1/chat/completions", Reply::json(200, R"({"choices":[{"message":{"content":"{}"}}]})").cut());
  EXPECT_EQ(StructuredOutputTool::execute({.text = "x", .provider = "openai", .api_key = "k"}).error().message,
            "Failed to parse OpenAI response");
  server_.on("POST", "/v1/chat/completions", Reply::json(200, R"({"choices":[{"message":{"content":"not json"}}]})"));
  EXPECT_EQ(StructuredOutputTool::execute({.text = "x", .provider = "xai", .api_key = ""}).error().message,
            "Failed to parse xAI response as JSON: not json");
  // JSON that is no object holds no answer: none passes for an empty output.
  for (const std::string body : {"[]", "null", "\"ok\"", "42"}) {
    server_.on("POST", "/v1/chat/completions", Reply::json(200, body));
    const auto failed = StructuredOutputTool::execute({.text = "x", .provider = "openai", .api_key = "k"});
    ASSERT_FALSE(failed) << body;
    EXPECT_EQ(failed.error().message, "Failed to parse OpenAI response") << body;
    EXPECT_EQ(failed.error().cause, "200 OK: the answer was not understood (unexpected JSON)") << body;
  }
  EXPECT_EQ(resolve_structured_output_key({.provider = "anything", .api_key = ""}), "");
  EXPECT_EQ(fill_template_params("{name} and {name} {other}", {{"name", "Ana"}}), "Ana and Ana {other}");
}

}  // namespace
}  // namespace tool_structured_output
