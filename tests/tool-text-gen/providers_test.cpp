// Each provider against a loopback fake speaking its documented wire format.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes/fake_server.h"
#include "model_catalogue/catalogue.h"
#include "tool_text_gen/text_gen.h"

namespace text_gen {
namespace {

using kestrune::fakes::FakeServer;
using kestrune::fakes::Reply;
using nlohmann::json;

class ProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Endpoints aimed;
    aimed.anthropic = aimed.openai = aimed.xai = aimed.deepseek = aimed.gemini = aimed.vertex = server_.base_url();
    aimed.total_timeout = std::chrono::seconds(20);
    aimed.idle_timeout = std::chrono::seconds(5);
    set_endpoints(aimed);
  }
  json last_body(const std::string& path) {
    auto requests = server_.requests_to("POST", path);
    EXPECT_FALSE(requests.empty()) << path;
    return requests.empty() ? json() : json::parse(requests.back().body);
  }

  FakeServer server_;
};

TEST_F(ProvidersTest, AnthropicDirectBodyHeadersAndReply) {
  server_.on("POST", "/v1/messages",
             Reply::json(200, R"({"model":"claude-x","content":[{"type":"tool_use","id":"t1","name":"f","input":{"a":1}},
               {"type":"text","text":"a"},{"type":"text","text":"b"}],"stop_reason":"tool_use",
               "usage":{"input_tokens":12,"output_tokens":-3}})"));
  TextGenRequest request{.provider = TextProvider::Anthropic, .prompt = "", .temperature = 0.2F, .max_tokens = 100,
                         .api_key = "sk-test"};
  request.messages = {{.role = "system", .content = "dropped"},
                      {.role = "tool", .content = "42"},
                      {.role = "assistant", .content = "", .tool_calls = std::vector<ToolCall>{{"c", "f", "not json"}}}};
  request.attachments = {ImageBase64Part{"AAA", "image/png"}, ImageUrlPart{"https://i/x.png"}};
  request.tool_choice = TextGenToolChoice{TextGenToolChoice::Kind::None, {}};
  auto result = generate(request);
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->text, "a");
  ASSERT_EQ(result->tool_calls.size(), 1u);
  EXPECT_EQ(result->tool_calls[0].arguments, R"({"a":1})");
  EXPECT_EQ(result->finish_reason, (TextGenFinish{TextGenFinish::Kind::ToolCalls, {}}));
  EXPECT_EQ(result->input_tokens, 12u);
  EXPECT_EQ(result->output_tokens, 0u);
  EXPECT_EQ(result->model, "claude-x");

  const auto sent = server_.requests_to("POST", "/v1/messages").back();
  EXPECT_EQ(sent.header("x-api-key"), "sk-test");
  EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
  EXPECT_NE(sent.body.find("\"temperature\":0.20000000298023224"), std::string::npos) << sent.body;
  const json body = json::parse(sent.body);
  EXPECT_EQ(body["model"], "claude-opus-4-6");
  EXPECT_FALSE(body.contains("system"));
  EXPECT_EQ(body["tool_choice"], json::parse(R"({"type":"auto"})"));
  EXPECT_EQ(body["messages"], json::parse(R"([
    {"role":"user","content":[{"type":"tool_result","tool_use_id":"","content":"42"}]},
    {"role":"assistant","content":[{"type":"tool_use","id":"c","name":"f","input":{}}]},
    {"role":"user","content":[{"type":"image","source":{"type":"base64","media_type":"image/png","data":"AAA"}},
                              {"type":"image","source":{"type":"url","url":"https://i/x.png"}}]}])"));
}

TEST_F(ProvidersTest, AnthropicProxyAndPlainPrompt) {
  server_.on("POST", "/proxy/v1/messages", Reply::json(200, R"({"content":[]})"));
  TextGenRequest request{.provider = TextProvider::Anthropic, .prompt = "", .system = "",
                         .api_key = "k", .base_url = server_.base_url() + "/proxy"};
  auto result = generate(request);
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->model, "claude-opus-4-6");
  EXPECT_FALSE(result->finish_reason);
  const auto sent = server_.requests_to("POST", "/proxy/v1/messages").back();
  EXPECT_EQ(sent.header("Authorization"), "Bearer k");
  EXPECT_FALSE(sent.header("anthropic-version"));
  EXPECT_FALSE(sent.header("x-api-key"));
  const json body = json::parse(sent.body);
  EXPECT_EQ(body["messages"], json::parse(R"([{"role":"user","content":""}])"));
  EXPECT_EQ(body["system"], "");
  EXPECT_FALSE(body.contains("temperature"));
}

TEST_F(ProvidersTest, ErrorBodiesGiveThePartsTexts) {
  struct Case {
    Reply reply;
    std::string message;
  };
  const std::vector<Case> cases = {
      {Reply::json(429, R"({"error":{"message":"slow down"}})"),
       "Execution failed: Anthropic API error (429 Too Many Requests): slow down"},
      {Reply::json(402, R"({"error":"quota"})"), "Execution failed: Anthropic API error (402 Payment Required): quota"},
      // A refusal's words whatever its body's form; a web page says nothing.
      {Reply::text(422, "model k is not served here"),
       "Execution failed: Anthropic API error (422 Unprocessable Content): model *** is not served here"},
      {Reply::text(500, "<html>oops</html>", "text/html"),
       "Execution failed: Anthropic API error (500 Internal Server Error): Unknown error"},
      {Reply::json(200, ""), "Execution failed: Failed to parse Anthropic response"},
      // JSON that is no object holds no answer: none passes for an empty generation.
      {Reply::json(200, "[]"), "Execution failed: Failed to parse Anthropic response"},
      {Reply::json(200, "null"), "Execution failed: Failed to parse Anthropic response"},
      {Reply::json(200, "\"ok\""), "Execution failed: Failed to parse Anthropic response"},
      {Reply::json(200, "42"), "Execution failed: Failed to parse Anthropic response"},
      {Reply::json(599, "{}"), "Execution failed: Anthropic API error (599 <unknown status code>): Unknown error"},
      // Status and headers, then half the body and a closed connection: decoding reads the body,
      // so an answer cut short is undecodable, whatever its status.
      {Reply::json(200, R"({"content":[{"type":"text","text":"long body that is cut"}]})").cut(),
       "Execution failed: Failed to parse Anthropic response"},
      {Reply::json(429, R"({"error":{"message":"slow down, and more"}})").cut(),
       "Execution failed: Failed to parse Anthropic response"},
  };
  for (const auto& c : cases) {
    server_.on("POST", "/v1/messages", c.reply);
    auto result = generate({.provider = TextProvider::Anthropic, .prompt = "x", .api_key = "k"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), c.message);
  }
}

TEST_F(ProvidersTest, KeysTemplatesAndProviders) {
  ::unsetenv("ANTHROPIC_API_KEY");
  auto missing = generate({.provider = TextProvider::Anthropic, .prompt = "x"});
  EXPECT_EQ(missing.error().display(), "Execution failed: ANTHROPIC_API_KEY not set and no api_key provided");
  auto unknown = generate({.provider = TextProvider::Anthropic, .prompt = "x", .template_name = "Poet"});
  EXPECT_EQ(unknown.error().display(),
            "Invalid input: Unknown text template 'Poet'. Available: [\"joke-code\", \"code-review-text\", "
            "\"rubber-duck\", \"storyteller\", \"poet\", \"worldbuilder\", \"email-pro\", \"executive-summary\", "
            "\"tweet\", \"tutor\", \"eli5\", \"socratic\", \"data-analyst\", \"debate\", \"dungeon-master\", \"roast\"]");
  EXPECT_TRUE(server_.requests().empty());

  server_.on("POST", "/v1/messages", Reply::json(200, R"({"content":[{"type":"text","text":"ok"}]})"));
  ASSERT_TRUE(generate({.provider = TextProvider::Anthropic, .prompt = "the sea", .system = "mine", .api_key = "",
                        .template_name = "poet", .template_params = std::map<std::string, std::string>{{"form", "haiku"}}}));
  const json body = last_body("/v1/messages");
  EXPECT_EQ(body["system"], "mine");
  EXPECT_EQ(body["messages"].back()["content"], "Write a poem about:the sea");
}

TEST_F(ProvidersTest, OpenAiFormBodyAndReply) {
  server_.on("POST", "/v1/chat/completions",
             Reply::json(200, R"({"choices":[{"message":{"content":null,"tool_calls":[{"id":"c","function":{"name":"f","arguments":{"x":1}}}]},
               "finish_reason":"tool_calls"}],"usage":{"prompt_tokens":3,"completion_tokens":4},"citations":["u1",7,"u2"]})"));
  TextGenRequest request{.provider = TextProvider::OpenAi, .prompt = "x", .system = "sys", .api_key = "k"};
  request.messages = {{.role = "system", .content = "turn"},
                      {.role = "assistant", .content = "", .tool_calls = std::vector<ToolCall>{}},
                      {.role = "tool", .content = "r", .tool_call_id = "c0"}};
  request.attachments = {ImageBase64Part{"QQ==", "image/png"}};
  // OpenAI refuses an object schema without its properties: the fake answers as it does.
  request.tools = {{"f", "does f", json::parse(R"({"type":"object","properties":{}})")}};
  request.tool_choice = TextGenToolChoice{TextGenToolChoice::Kind::Tool, "f"};
  auto result = generate(request);
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->text, "");
  EXPECT_EQ(result->tool_calls, (std::vector<ToolCall>{{"c", "f", "{}"}}));
  EXPECT_EQ(result->finish_reason, (TextGenFinish{TextGenFinish::Kind::ToolCalls, {}}));
  EXPECT_EQ(result->citations, (std::vector<std::string>{"u1", "u2"}));
  EXPECT_EQ(result->model, default_model(TextProvider::OpenAi));
  const json body = last_body("/v1/chat/completions");
  EXPECT_EQ(server_.requests().back().header("Authorization"), "Bearer k");
  EXPECT_TRUE(body.contains("max_completion_tokens"));  // GPT-5 models refuse "max_tokens"
  EXPECT_FALSE(body.contains("max_tokens"));
  EXPECT_EQ(body["messages"], json::parse(R"([{"role":"system","content":"sys"},{"role":"system","content":"turn"},
    {"role":"assistant","content":"","tool_calls":[]},{"role":"tool","tool_call_id":"c0","content":"r"},
    {"role":"user","content":[{"type":"text","text":"x"},{"type":"image_url","image_url":{"url":"data:image/png;base64,QQ=="}}]}])"));
  EXPECT_EQ(body["tool_choice"], json::parse(R"({"type":"function","function":{"name":"f"}})"));

  server_.on("POST", "/base/v1/chat/completions", Reply::json(200, R"({"choices":[]})"));
  auto xai = generate({.provider = TextProvider::Xai, .prompt = "x", .api_key = "k", .base_url = server_.base_url() + "/base"});
  ASSERT_TRUE(xai);
  EXPECT_FALSE(xai->finish_reason);
  EXPECT_FALSE(xai->citations);
  const json xai_body = last_body("/base/v1/chat/completions");
  EXPECT_EQ(xai_body["model"], default_model(TextProvider::Xai));
  EXPECT_TRUE(xai_body.contains("max_tokens"));

  server_.on("POST", "/v1/chat/completions", Reply::json(401, R"({"error":{"message":"bad key"}})"));
  EXPECT_EQ(generate({.provider = TextProvider::DeepSeek, .prompt = "x", .api_key = "dk-1"}).error().display(),
            "Execution failed: API error (401 Unauthorized): bad key");
  server_.on("POST", "/v1/chat/completions", Reply::json(401, R"({"error":{"message":"bad key dk-echo-6"}})"));
  EXPECT_EQ(generate({.provider = TextProvider::DeepSeek, .prompt = "x", .api_key = "dk-echo-6"}).error().display(),
            "Execution failed: API error (401 Unauthorized): bad key ***");
}

TEST_F(ProvidersTest, GeminiKeepsTheKeyInAHeader) {
  const std::string path = "/v1beta/models/" + std::string(default_model(TextProvider::Gemini)) + ":generateContent";
  server_.on("POST", path, Reply::json(200, R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"f","args":{}}},
    {"text":"t1"},{"text":"t2"}]},"finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":5,"candidatesTokenCount":6}})"));
  TextGenRequest request{.provider = TextProvider::Gemini, .prompt = "", .temperature = 0.7F, .api_key = "g-key"};
  request.messages = {{.role = "tool", .content = "done"}, {.role = "tool", .content = "7", .name = "calc"},
                      {.role = "assistant", .content = "", .tool_calls = std::vector<ToolCall>{}}};
  request.tool_choice = TextGenToolChoice{TextGenToolChoice::Kind::Required, {}};
  auto result = generate(request);
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->text, "t1");
  ASSERT_EQ(result->tool_calls.size(), 1u);
  EXPECT_EQ(result->finish_reason, (TextGenFinish{TextGenFinish::Kind::Stop, {}}));
  EXPECT_EQ(result->input_tokens, 5u);
  const auto sent = server_.requests_to("POST", path).back();
  EXPECT_EQ(sent.target, path);  // no key in the address
  EXPECT_EQ(sent.header("x-goog-api-key"), "g-key");
  EXPECT_NE(sent.body.find("\"temperature\":0.699999988079071"), std::string::npos) << sent.body;
  const json body = json::parse(sent.body);
  EXPECT_FALSE(body.contains("toolConfig"));  // no tools, no tool config
  EXPECT_EQ(body["contents"], json::parse(R"([
    {"role":"function","parts":[{"functionResponse":{"name":"unknown","response":{"result":"done"}}}]},
    {"role":"function","parts":[{"functionResponse":{"name":"calc","response":7}}]},
    {"role":"model","parts":[]},{"role":"user","parts":[]}])"));

  server_.on("POST", path, Reply::json(200, R"({"candidates":[{"finishReason":"SAFETY"}]})"));
  auto safety = generate({.provider = TextProvider::Gemini, .prompt = "x", .api_key = "g"});
  EXPECT_EQ(safety->finish_reason, (TextGenFinish{TextGenFinish::Kind::Other, "SAFETY"}));
  // A failure in plain text is the service's words too.
  server_.on("POST", path, Reply::text(500, "plain failure"));
  EXPECT_EQ(generate({.provider = TextProvider::Gemini, .prompt = "x", .api_key = "g"}).error().display(),
            "Execution failed: Gemini API error (500 Internal Server Error): plain failure");
  server_.on("POST", path, Reply::json(429, R"({"error":{"message":"quota"}})"));
  EXPECT_EQ(generate({.provider = TextProvider::Gemini, .prompt = "x", .api_key = "g"}).error().display(),
            "Execution failed: Gemini API error (429 Too Many Requests): quota");
}

TEST_F(ProvidersTest, VertexAddressTokenAndChecks) {
  const std::string path = "/v1/projects/my-proj/locations/eu/publishers/google/models/" +
                           std::string(default_model(TextProvider::Vertex)) + ":generateContent";
  server_.on("POST", path, Reply::json(200, R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"f"}}]},"finishReason":"OTHER"}]})"));
  ::unsetenv("GOOGLE_ACCESS_TOKEN");
  ::setenv("GEMINI_API_KEY", "from-env", 1);
  auto result = generate({.provider = TextProvider::Vertex, .prompt = "x", .base_url = "http://ignored.invalid",
                          .gcp_project_id = "my-proj", .gcp_location = "eu"});
  ::unsetenv("GEMINI_API_KEY");
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_TRUE(result->tool_calls[0].id.starts_with("vertex_"));
  EXPECT_EQ(result->finish_reason, (TextGenFinish{TextGenFinish::Kind::ToolCalls, {}}));
  EXPECT_EQ(server_.requests_to("POST", path).back().header("Authorization"), "Bearer from-env");

  ::unsetenv("GCP_PROJECT_ID");
  EXPECT_EQ(generate({.provider = TextProvider::Vertex, .prompt = "x"}).error().display(),
            "Execution failed: GCP_PROJECT_ID not set and no gcp_project_id provided");
  EXPECT_EQ(generate({.provider = TextProvider::Vertex, .prompt = "x", .gcp_project_id = "p"}).error().display(),
            "Execution failed: No auth token found: set api_key, GOOGLE_ACCESS_TOKEN, or GEMINI_API_KEY");
  EXPECT_EQ(generate({.provider = TextProvider::Vertex, .prompt = "x", .api_key = "t", .gcp_project_id = "p",
                      .gcp_location = "evil.example.com/x"})
                .error()
                .display(),
            "Execution failed: Invalid Vertex AI location: evil.example.com/x");
  EXPECT_EQ(generate({.provider = TextProvider::Vertex, .prompt = "x", .api_key = "t", .gcp_project_id = "../p"})
                .error()
                .display(),
            "Execution failed: Invalid Google Cloud project id: ../p");
}

// Vertex AI is asked at a location that serves the model, on that location's own host: a Gemini 3
// model at the global location, whose host carries no region, unless the user names a location.
TEST_F(ProvidersTest, VertexLocationAndHostFollowTheModel) {
  Endpoints aimed = endpoints();
  aimed.vertex = "http://{location}-aiplatform.localhost:" + std::to_string(server_.port());
  set_endpoints(aimed);
  const std::string model(default_model(TextProvider::Vertex));
  server_.otherwise(Reply::json(200, R"({"candidates":[{"content":{"parts":[{"text":"ok"}]},"finishReason":"STOP"}]})"));
  struct Case {
    std::optional<std::string> location;
    const char* host;
    const char* in_path;
  } cases[] = {
      {std::nullopt, "aiplatform.localhost", "global"},
      {"global", "aiplatform.localhost", "global"},
      {"us", "aiplatform.us.rep.localhost", "us"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location.value_or("(none)"));
    auto result = generate({.provider = TextProvider::Vertex, .prompt = "x", .api_key = "tok-1", .gcp_project_id = "p",
                            .gcp_location = c.location});
    ASSERT_TRUE(result) << result.error().display();
    const auto sent = server_.requests().back();
    EXPECT_EQ(sent.header("Host"), std::string(c.host) + ":" + std::to_string(server_.port()));
    EXPECT_EQ(sent.path, "/v1/projects/p/locations/" + std::string(c.in_path) + "/publishers/google/models/" + model +
                             ":generateContent");
  }
  // A user's own region, which does not serve the model, is named with the locations that do, and
  // nothing is sent that Vertex AI could only refuse.
  const std::size_t sent = server_.requests().size();
  auto refused = generate({.provider = TextProvider::Vertex, .prompt = "x", .api_key = "tok-1", .gcp_project_id = "p",
                           .gcp_location = "europe-west4"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "Execution failed: Vertex AI does not serve " + model +
                                           " at the location \"europe-west4\"; the locations that serve it: global, "
                                           "us, eu.");
  EXPECT_EQ(server_.requests().size(), sent);
  EXPECT_TRUE(server_.refusals().empty());
}

// Every model the catalogue offers each provider's text road, its default, and every model the
// provider retired as a stored choice, through the strict fakes: each goes out as the model the
// catalogue says, in the shape that model takes. The request carries a temperature and a turn of
// earlier calls, which the newer models take only in their own forms.
TEST_F(ProvidersTest, EveryModelOfTheCatalogueGoesOutAsItsServiceTakesIt) {
  using model_catalogue::Use;
  const std::string today = model_catalogue::today_utc();
  server_.otherwise(Reply::json(200, R"({"content":[{"type":"text","text":"ok"}],"stop_reason":"end_turn",
    "candidates":[{"content":{"parts":[{"text":"ok"}]},"finishReason":"STOP"}],
    "choices":[{"message":{"content":"ok"},"finish_reason":"stop"}]})"));
  for (const TextProvider provider : {TextProvider::Anthropic, TextProvider::DeepSeek, TextProvider::Gemini,
                                      TextProvider::Xai, TextProvider::OpenAi, TextProvider::Vertex}) {
    const auto table = catalogue_of(provider);
    std::vector<std::pair<std::optional<std::string>, bool>> choices = {{std::nullopt, false}};  // the default
    for (const auto* model : model_catalogue::listed(table, Use::text, today)) choices.push_back({std::string(model->id), false});
    for (const auto& model : model_catalogue::models(table)) {
      if (model_catalogue::serves(model.uses, Use::text) &&
          model_catalogue::state(model, today) == model_catalogue::State::retired) {
        choices.push_back({std::string(model.id), true});
      }
    }
    for (const auto& [stored, retired] : choices) {
      const std::string expected = model_catalogue::current_id(
          table, stored.value_or(std::string(default_model(provider))), today);
      SCOPED_TRACE(std::to_string(static_cast<int>(provider)) + " " + stored.value_or("(default)") + " as " + expected);
      TextGenRequest request{.provider = provider, .model = stored, .prompt = "x", .temperature = 0.3F, .api_key = "k",
                             .gcp_project_id = "p-1"};
      request.messages = {{.role = "user", .content = "look"},
                          {.role = "assistant", .content = "", .tool_calls = std::vector<ToolCall>{{"c1", "f", "{}"}}},
                          {.role = "tool", .content = "{}", .tool_call_id = "c1", .name = "f"}};
      const std::size_t before = server_.requests().size();
      auto result = generate(request);
      ASSERT_TRUE(result) << result.error().display();
      ASSERT_EQ(server_.requests().size(), before + 1);
      EXPECT_TRUE(server_.refusals().empty()) << server_.refusals().back().reply.body;
      const auto sent = server_.requests().back();
      if (provider == TextProvider::Gemini || provider == TextProvider::Vertex) {
        EXPECT_NE(sent.path.find("/models/" + expected + ":generateContent"), std::string::npos) << sent.path;
        continue;
      }
      const json body = json::parse(sent.body);
      EXPECT_EQ(body["model"], expected);
      // A stored xAI model that answered without thinking keeps doing so on its replacement.
      const auto* was = stored ? model_catalogue::find(table, *stored) : nullptr;
      const bool thought_unasked = retired && was && !model_catalogue::serves(was->uses, Use::reasoning);
      if (provider == TextProvider::DeepSeek) {
        // The earlier call turn holds no reasoning, so thinking is off whatever the model.
        EXPECT_EQ(body["thinking"], json({{"type", "disabled"}})) << body.dump();
      }
      if (provider == TextProvider::Xai) {
        EXPECT_EQ(body.contains("reasoning_effort"), thought_unasked) << body.dump();
      }
    }
  }
  // Without earlier calls, DeepSeek's model thinks as it does by default, unless the stored choice
  // was its non-thinking one.
  for (const auto& [stored, off] : {std::pair{std::optional<std::string>(), false},
                                    std::pair{std::optional<std::string>("deepseek-chat"), true}}) {
    ASSERT_TRUE(generate({.provider = TextProvider::DeepSeek, .model = stored, .prompt = "x", .api_key = "k"}));
    EXPECT_EQ(json::parse(server_.requests().back().body).contains("thinking"), off) << stored.value_or("(default)");
  }
}

}  // namespace
}  // namespace text_gen
