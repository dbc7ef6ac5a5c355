// The Claude, Gemini and managed-mode chats, the managed media tools and the note tools, through
// the headless shell against loopback fakes in each interface's own format.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "chat_shell_fixture.h"
#include "support/scoped_env.h"
#include "commands/chat/chat_note_tools.h"
#include "commands/chat/chat_tool_executor.h"
#include "commands/chat/direct_media_tools.h"
#include "tool_image_gen/image_gen.h"
#include "runtime/task_pool.h"
#include "trellion/sdk/net_transport.h"

namespace kestrune::commands::chat {
namespace {

std::vector<std::string> tool_event_payloads(const std::vector<shell::Event>& events) {
  std::vector<std::string> payloads;
  for (const auto& event : events) {
    if (event.name == "chat-tool-call" || event.name == "chat-tool-result") payloads.push_back(event.payload_json);
  }
  return payloads;
}

class ChatBranches : public ChatCommands {
 protected:
  void SetUp() override {
    ChatCommands::SetUp();
    auto& state = *app_->state;
    state.anthropic_api_key->set("claude-key");
    state.gemini_api_key->set("gemini-key");
    state.tai_api_key->set(std::nullopt);
    state.joplin_api_token->set(std::nullopt);
  }
  void TearDown() override {
    set_joplin_notes({});
    // The client's kept-alive connections close before the fake goes.
    runtime::wait_idle();
    app_->state->trellion_client->set(nullptr);
  }

  // Managed mode on, with a service client aimed at the fake.
  void use_managed_service(std::string key = "tai-key") {
    ::trellion::sdk::ClientConfig config;
    config.api_key = std::move(key);
    config.base_url = fake_.base_url();
    ::trellion::sdk::ClientHooks hooks;
    hooks.write_line = [](std::string_view) {};
    hooks.wait = [](std::chrono::milliseconds) {};
    auto client = ::trellion::sdk::make_trellion_client(config, hooks);
    ASSERT_TRUE(client);
    app_->state->tai_api_key->set("tai-key");
    app_->state->use_trellion->set(true);
    app_->state->trellion_client->set(std::make_shared<const ::trellion::sdk::TrellionClient>(std::move(*client)));
  }
  static void await_tasks() {
    runtime::wait_idle();
    await_writes();
  }
};

TEST_F(ChatBranches, ClaudeRunsToolsUntilTheModelEndsItsTurn) {
  const std::string tools_turn =
      R"({"content":[{"type":"thinking","thinking":"hm"},{"type":"text","text":"first "},)"
      R"({"type":"tool_use","id":"tu1","name":"nothing"}],"stop_reason":"tool_use",)"
      R"("usage":{"input_tokens":10,"output_tokens":3,"cache_read_input_tokens":99}})";
  const std::string final_turn = R"({"content":[{"type":"text","text":"done"},{"type":"text","text":" now"}],)"
                                 R"("stop_reason":"end_turn","usage":{"input_tokens":20,"output_tokens":4}})";
  fake_.on("POST", "/v1/messages", {fakes::Reply::json(200, tools_turn), fakes::Reply::json(200, final_turn)});
  auto reply = invoke("generate_text", chat({{"prompt", "go"},
                                             {"provider", "claude"},
                                             {"history", {{{"role", "assistant"}, {"content", "earlier"}}}},
                                             {"tools", {"generate_image", "unknown", "fetch_page"}}}));
  ASSERT_TRUE(reply.ok) << reply.json;
  const std::string claude(model_catalogue::pick(model_catalogue::Provider::anthropic, model_catalogue::Role::chat));
  EXPECT_EQ(reply.json, R"({"content":"done now","inputTokens":30,"outputTokens":7,"modelUsed":")" + claude + R"(",)"
                        R"("citations":null,"responseId":null,"mediaCost":0.0})");

  auto sent = fake_.requests_to("POST", "/v1/messages");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].header("x-api-key"), "claude-key");
  EXPECT_EQ(sent[0].header("anthropic-version"), "2023-06-01");
  EXPECT_FALSE(sent[0].header("Authorization"));
  auto first = json::parse(sent[0].body);
  EXPECT_EQ(first["system"], json::array());
  EXPECT_EQ(first["max_tokens"], 64000);
  EXPECT_FALSE(first.contains("temperature"));
  ASSERT_EQ(first["tools"].size(), 2U);
  EXPECT_EQ(first["tools"][0]["name"], "generate_image");
  EXPECT_EQ(first["tools"][1]["name"], "fetch_page");
  EXPECT_EQ(first["messages"], json::parse(R"([{"role":"assistant","content":"earlier"},{"role":"user","content":"go"}])"));
  auto second = json::parse(sent[1].body);
  ASSERT_EQ(second["messages"].size(), 4U);
  EXPECT_EQ(second["messages"][2]["content"], json::parse(tools_turn)["content"]);  // echoed whole
  EXPECT_EQ(second["messages"][3],
            json::parse(R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"tu1",)"
                        R"("content":"Unknown media tool: nothing"}]})"));

  const auto payloads = tool_event_payloads(app_->shell->events());
  ASSERT_EQ(payloads.size(), 2U);
  EXPECT_EQ(payloads[0], R"({"toolCallId":"tu1","name":"nothing","arguments":"null","status":"executing",)"
                         R"("serverSide":false})");
  await_writes();
  auto usage = rows("SELECT * FROM usage");
  ASSERT_EQ(usage.size(), 1U);
  EXPECT_EQ(usage[0]["input_tokens"], 30);
  auto activity = rows("SELECT * FROM activity");
  ASSERT_EQ(activity.size(), 1U);
  EXPECT_EQ(activity[0]["source_label"], "claude / " + claude);
}

TEST_F(ChatBranches, ClaudeEndsOnAnyOtherStopReasonAndAtFiveRequests) {
  // A tool asked for under "max_tokens" is not run.
  fake_.on("POST", "/v1/messages",
           fakes::Reply::json(200, R"({"content":[{"type":"tool_use","id":"x","name":"fetch_page","input":{}}],)"
                                   R"("stop_reason":"max_tokens"})"));
  EXPECT_EQ(answer("generate_text", chat({{"prompt", "p"}, {"provider", "claude"}, {"tools", {"fetch_page"}}}))["content"],
            "");
  EXPECT_TRUE(tool_event_payloads(app_->shell->events()).empty());

  // Five tool turns in a row: their tools all run, no sixth request, an ordinary answer.
  fake_.on("POST", "/v1/messages",
           fakes::Reply::json(200, R"({"content":[{"type":"text","text":"t"},{"type":"tool_use","id":"x",)"
                                   R"("name":"nothing","input":{"a":1}}],"stop_reason":"tool_use"})"));
  app_->shell->clear_events();
  auto reply = answer("generate_text", chat({{"prompt", "p"}, {"provider", "claude"}, {"model", "m"},
                                             {"tools", {"fetch_page"}}}));
  EXPECT_EQ(reply["content"], "t");
  EXPECT_EQ(reply["modelUsed"], "m");
  EXPECT_EQ(fake_.requests_to("POST", "/v1/messages").size(), 6U);  // 1 before, 5 now
  EXPECT_EQ(tool_event_payloads(app_->shell->events()).size(), 10U);
}

TEST_F(ChatBranches, ClaudeErrorsAndTheRelay) {
  struct Case {
    int status;
    std::string body;
    std::string expected;
    bool cut = false;  // the connection drops halfway through the body
  };
  const std::string long_body = std::string(499, 'a') + "\u00e9tail";
  // The service's words in whatever form its body takes; the status's phrase when it says none.
  const Case cases[] = {
      {401, R"({"error":{"message":"bad key"}})", "Anthropic API error 401 Unauthorized: bad key"},
      {529, "busy", "Anthropic API error 529 <unknown status code>: busy"},
      {500, long_body, "Anthropic API error 500 Internal Server Error: " + long_body},
      {502, "<html><body>Bad gateway</body></html>", "Anthropic API error 502 Bad Gateway: Bad Gateway"},
      {200, "<html>", ""},
      {200, R"({"content":[{"type":"text","text":"never ends"}],"stop_reason":"end_turn"})", "", true},
  };
  for (const auto& c : cases) {
    auto reply = fakes::Reply::json(c.status, c.body);
    if (c.cut) reply.cut();
    fake_.on("POST", "/v1/messages", reply);
    const std::string error = failure("generate_text", chat({{"prompt", "p"}, {"provider", "claude"},
                                                             {"tools", {"fetch_page"}}}));
    if (c.expected.empty()) {
      EXPECT_TRUE(error.starts_with("Parse error: ")) << error;
    } else {
      EXPECT_EQ(error, c.expected);
    }
  }
  await_writes();
  EXPECT_TRUE(rows("SELECT * FROM usage").empty());

  // Without a Claude key, managed mode's key goes to the relay as a bearer token.
  app_->state->anthropic_api_key->set(std::nullopt);
  app_->state->tai_api_key->set("tai-key");
  app_->state->use_trellion->set(true);
  fake_.on("POST", "/tai/anthropic/v1/messages",
           fakes::Reply::json(200, R"({"content":[{"type":"text","text":"relayed"}],"stop_reason":"end_turn"})"));
  EXPECT_EQ(answer("generate_text", chat({{"prompt", "p"}, {"provider", "claude"}, {"tools", {"web_search"}}}))["content"],
            "relayed");
  auto sent = fake_.requests_to("POST", "/tai/anthropic/v1/messages");
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tai-key");
  EXPECT_EQ(json::parse(sent[0].body)["tools"][0]["name"], "brave_search");
}

TEST_F(ChatBranches, GeminiRunsEachFunctionCallAndKeepsItsSources) {
  const std::string calls_turn =
      R"({"candidates":[{"content":{"role":"model","parts":[{"text":"a"},{"text":"b"},)"
      R"({"functionCall":{"name":"fetch_page"}},{"functionCall":{"name":"nothing","args":{"q":1}}},)"
      R"({"functionCall":{"args":{}}}]},"groundingMetadata":{"groundingChunks":[{"web":{"uri":"https://s.test/1","title":"S"}}]}}],)"
      R"("usageMetadata":{"promptTokenCount":5,"candidatesTokenCount":2}})";
  const std::string final_turn = R"({"candidates":[{"content":{"parts":[{"text":""}]}}],)"
                                 R"("usageMetadata":{"promptTokenCount":8,"candidatesTokenCount":-1}})";
  fake_.on("POST", "/v1beta/models/gem-x:generateContent",
           {fakes::Reply::json(200, calls_turn), fakes::Reply::json(200, final_turn)});
  auto reply = invoke("generate_text", chat({{"prompt", "look"},
                                             {"provider", "gemini"},
                                             {"model", "gem-x"},
                                             {"systemPrompt", "be brief"},
                                             {"images", {{{"base64Data", "QUJD"}, {"format", "png"}}}},
                                             {"tools", {"fetch_page"}}}));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, R"({"content":"b","inputTokens":13,"outputTokens":2,"modelUsed":"gem-x",)"
                        R"("citations":["https://s.test/1"],"responseId":null,"mediaCost":0.0})");
  auto sent = fake_.requests_to("POST", "/v1beta/models/gem-x:generateContent");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].header("x-goog-api-key"), "gemini-key");
  auto first = json::parse(sent[0].body);
  ASSERT_EQ(first["tools"].size(), 1U);
  EXPECT_EQ(first["tools"][0]["functionDeclarations"][0]["name"], "fetch_page");
  EXPECT_EQ(first["contents"][0]["parts"][1], json::parse(R"({"inlineData":{"data":"QUJD","mimeType":"image/png"}})"));
  auto second = json::parse(sent[1].body);
  ASSERT_EQ(second["contents"].size(), 3U);
  EXPECT_EQ(second["contents"][1]["role"], "model");
  EXPECT_EQ(second["contents"][1]["parts"].size(), 5U);
  EXPECT_EQ(second["contents"][2]["parts"][1],
            json::parse(R"({"functionResponse":{"name":"nothing","response":{"result":"Unknown media tool: nothing"}}})"));

  const auto payloads = tool_event_payloads(app_->shell->events());
  ASSERT_EQ(payloads.size(), 4U);
  EXPECT_EQ(payloads[0], R"({"toolCallId":"call-0-0","name":"fetch_page","arguments":"{}","status":"executing",)"
                         R"("serverSide":false})");
  EXPECT_EQ(payloads[2], R"({"toolCallId":"call-0-1","name":"nothing","arguments":"{\"q\":1}","status":"executing",)"
                         R"("serverSide":false})");
}

TEST_F(ChatBranches, GeminiParallelCallsOfOneFunctionKeepTheirOwnIds) {
  const std::string calls_turn =
      R"({"candidates":[{"content":{"role":"model","parts":[)"
      R"({"functionCall":{"id":"fc-a","name":"nothing","args":{"q":1}}},{"functionCall":{"id":"fc-b","name":"nothing","args":{"q":2}}}]}}]})";
  fake_.on("POST", "/v1beta/models/gem-x:generateContent",
           {fakes::Reply::json(200, calls_turn), fakes::Reply::json(200, R"({"candidates":[{"content":{"parts":[{"text":"ok"}]}}]})")});
  auto reply = invoke("generate_text", chat({{"prompt", "look"}, {"provider", "gemini"}, {"model", "gem-x"},
                                             {"tools", {"fetch_page"}}}));
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto payloads = tool_event_payloads(app_->shell->events());
  ASSERT_EQ(payloads.size(), 4U);
  EXPECT_NE(payloads[0].find(R"("toolCallId":"fc-a")"), std::string::npos) << payloads[0];
  EXPECT_NE(payloads[2].find(R"("toolCallId":"fc-b")"), std::string::npos) << payloads[2];
  auto second = json::parse(fake_.requests_to("POST", "/v1beta/models/gem-x:generateContent")[1].body);
  EXPECT_EQ(second["contents"][2]["parts"][0]["functionResponse"]["id"], "fc-a");
  EXPECT_EQ(second["contents"][2]["parts"][1]["functionResponse"]["id"], "fc-b");
}

// A key each chat road with tools lacks or has refused, in the road's own words: the Gemini and
// chat-completions roads send nothing without one ("OpenAI" named as the request spells it); the
// Claude road sends its request with the empty key and says the provider's refusal as any status.
// A refusal (401, 403) is sent once, the provider's words shown. Without tools the single
// completion names the missing key's variable.
TEST_F(ChatBranches, EachRoadSaysAMissingOrRefusedKeyInItsOwnWords) {
  struct Road {
    std::string provider;
    std::string path;
    runtime::TextSlot state::AppState::*key;
    std::string refused;  // the refusal's text before the status
    std::string missing;  // without a key; empty where the request is sent anyway
  };
  const std::vector<Road> roads = {
      {"claude", "/v1/messages", &state::AppState::anthropic_api_key, "Anthropic API error ", ""},
      {"gemini", "/v1beta/models/g:generateContent", &state::AppState::gemini_api_key, "Gemini API error ",
       "Gemini API key not configured"},
      {"OpenAI", "/v1/chat/completions", &state::AppState::openai_api_key, "API error ",
       "API key not configured for OpenAI"},
      {"deepseek", "/v1/chat/completions", &state::AppState::deepseek_api_key, "API error ",
       "API key not configured for deepseek"},
  };
  const auto tool_chat = [](const std::string& provider) {
    return chat({{"prompt", "p"}, {"provider", provider}, {"model", "g"}, {"tools", {"fetch_page"}}});
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.provider);
    (app_->state.get()->*road.key)->set("sk-wrong");
    for (const auto& [status, phrase] : {std::pair{401, "401 Unauthorized"}, std::pair{403, "403 Forbidden"}}) {
      fake_.on("POST", road.path, fakes::Reply::json(status, R"({"error":{"message":"no such key sk-wrong"}})"));
      const std::size_t before = fake_.requests_to("POST", road.path).size();
      EXPECT_EQ(failure("generate_text", tool_chat(road.provider)),
                road.refused + phrase + ": no such key ***");
      EXPECT_EQ(fake_.requests_to("POST", road.path).size(), before + 1);
    }
    (app_->state.get()->*road.key)->set(std::nullopt);
    fake_.on("POST", road.path, fakes::Reply::json(401, R"({"error":{"message":"x-api-key header is required"}})"));
    const std::size_t before = fake_.requests_to("POST", road.path).size();
    const std::string error = failure("generate_text", tool_chat(road.provider));
    if (road.missing.empty()) {
      // Sent with an empty key, and refused as any status.
      EXPECT_EQ(error, road.refused + "401 Unauthorized: x-api-key header is required");
      const auto sent = fake_.requests_to("POST", road.path);
      ASSERT_EQ(sent.size(), before + 1);
      // The key header goes empty (the fake's parser drops an empty value, which the client sends).
      EXPECT_EQ(sent.back().header("x-api-key").value_or(""), "");
      EXPECT_FALSE(sent.back().header("Authorization"));
    } else {
      EXPECT_EQ(error, road.missing);
      EXPECT_EQ(fake_.requests_to("POST", road.path).size(), before);
    }
  }
  // Vertex has no key of its own: without the service's, its road names it as the request does.
  EXPECT_EQ(failure("generate_text", tool_chat("vertex")), "API key not configured for vertex");
  // Without tools, where the single completion answers.
  const std::size_t before = fake_.requests().size();
  EXPECT_EQ(failure("generate_text", chat({{"prompt", "p"}, {"provider", "claude"}})),
            "Auth error: ANTHROPIC_API_KEY not configured");
  EXPECT_EQ(failure("generate_text", chat({{"prompt", "p"}, {"provider", "gemini"}})),
            "Auth error: GEMINI_API_KEY not configured");
  EXPECT_EQ(failure("generate_text", chat({{"prompt", "p"}, {"provider", "openai"}})),
            "Auth error: OPENAI_API_KEY not configured");
  EXPECT_EQ(fake_.requests().size(), before);
  // DeepSeek's single completion goes through the Messages road it shares with Claude: a refusal
  // there names DeepSeek.
  const std::string flash(model_catalogue::pick(model_catalogue::Provider::deepseek, model_catalogue::Role::chat));
  const json deepseek = chat({{"prompt", "p"}, {"provider", "deepseek"}, {"model", flash}});
  app_->state->deepseek_api_key->set("sk-wrong");
  fake_.on("POST", "/anthropic/v1/messages", fakes::Reply::json(401, R"({"error":{"message":"Authentication Fails"}})"));
  EXPECT_EQ(failure("generate_text", deepseek), "DeepSeek API error 401 Unauthorized: Authentication Fails");
  app_->state->deepseek_api_key->set(std::nullopt);
}

// A 200 whose JSON is no object holds no answer: on each chat road, with tools and without, it
// is an answer not understood, never an empty reply with no tokens.
TEST_F(ChatBranches, AnswersThatAreNoObjectAreNotUnderstood) {
  app_->state->openai_api_key->set("openai-key");
  app_->state->deepseek_api_key->set("deepseek-key");
  const std::string not_understood = "200 OK: the answer was not understood (unexpected JSON)";
  const struct {
    std::string provider;
    bool tools;
    std::string path;
    std::string lead;
  } roads[] = {
      {"claude", true, "/v1/messages", "Parse error: "},
      {"gemini", true, "/v1beta/models/g:generateContent", "Parse error: "},
      {"openai", true, "/v1/chat/completions", "Parse error: "},
      {"deepseek", true, "/v1/chat/completions", "Parse error: "},
      {"claude", false, "/v1/messages", "Parse error: Failed to parse response: "},
      {"gemini", false, "/v1beta/models/g:generateContent", "Parse error: Failed to parse response: "},
      {"openai", false, "/v1/responses", "Parse error: Failed to parse response: "},
  };
  for (const std::string body : {"[]", "null", "\"ok\"", "42"}) {
    for (const auto& road : roads) {
      fake_.on("POST", road.path, fakes::Reply::json(200, body));
      json request = {{"prompt", "p"}, {"provider", road.provider}, {"model", "g"}};
      if (road.tools) request["tools"] = {"fetch_page"};
      EXPECT_EQ(failure("generate_text", chat(request)), road.lead + not_understood)
          << road.provider << (road.tools ? " with tools " : " ") << body;
    }
  }
  await_writes();
  EXPECT_TRUE(rows("SELECT * FROM usage").empty());
}

TEST_F(ChatBranches, GeminiNeedsAKeyAndCutsErrorBodies) {
  app_->state->gemini_api_key->set(std::nullopt);
  EXPECT_EQ(failure("generate_text", chat({{"prompt", "p"}, {"provider", "gemini"}, {"tools", {"fetch_page"}}})),
            "Gemini API key not configured");
  EXPECT_TRUE(fake_.requests().empty());
  app_->state->gemini_api_key->set("");
  EXPECT_EQ(failure("generate_text", chat({{"prompt", "p"}, {"provider", "gemini"}, {"tools", {"fetch_page"}}})),
            "Gemini API key not configured");

  // The provider's words, with the key it may echo hidden: its message, or its plain text cut
  // at a whole character; a web page says nothing.
  app_->state->gemini_api_key->set("AIza-test-key");
  std::string body;
  for (int i = 0; i < 300; ++i) body += "\u00fc\u00df\u20ac";  // 2100 bytes, the cut within a character
  fake_.on("POST", "/v1beta/models/gemini-test:generateContent", fakes::Reply::json(429, "AIza-test-key " + body));
  EXPECT_EQ(failure("generate_text", chat({{"prompt", "p"}, {"provider", "gemini"}, {"model", "gemini-test"}, {"tools", {"fetch_page"}}})),
            "Gemini API error 429 Too Many Requests: *** " + body.substr(0, 1995));
  fake_.on("POST", "/v1beta/models/gemini-test:generateContent",
           fakes::Reply::text(404, "<html><body>Not found</body></html>", "text/html"));
  EXPECT_EQ(failure("generate_text", chat({{"prompt", "p"}, {"provider", "gemini"}, {"model", "gemini-test"}, {"tools", {"fetch_page"}}})),
            "Gemini API error 404 Not Found");
  fake_.on("POST", "/v1beta/models/gemini-test:generateContent",
           fakes::Reply::json(400, R"([{"error":{"code":400,"message":"API key AIza-test-key not valid"}}])"));
  EXPECT_EQ(failure("generate_text", chat({{"prompt", "p"}, {"provider", "gemini"}, {"model", "gemini-test"}, {"tools", {"fetch_page"}}})),
            "Gemini API error 400 Bad Request: API key *** not valid");
  // A 2xx body cut short is unreadable like one that is not JSON.
  fake_.on("POST", "/v1beta/models/gemini-test:generateContent",
           fakes::Reply::json(200, R"({"candidates":[{"content":{"parts":[{"text":"never ends"}]}}]})").cut());
  EXPECT_TRUE(failure("generate_text", chat({{"prompt", "p"}, {"provider", "gemini"}, {"model", "gemini-test"}, {"tools", {"fetch_page"}}}))
                  .starts_with("Parse error: "));
}

TEST_F(ChatBranches, ManagedRouteRunsOnlyTheServiceMediaTools) {
  use_managed_service();
  auto& app = *app_->shell->app_ptr();
  // edit_image too, although the managed chat offers it.
  for (const char* name : {"fetch_page", "brave_search", "brave_answer", "joplin_search", "joplin_save_note",
                           "batch_images", "edit_image", "assemble_video", "list_gallery_items", "web_search"}) {
    const ChatToolCall call{.name = name, .arguments = R"({"prompt":"a cat","gallery_id":"g1","url":"https://a.test/"})"};
    EXPECT_EQ(execute_chat_tool(call, *app_->state, app).text, std::string("Unknown media tool: ") + name);
  }
  EXPECT_TRUE(fake_.requests().empty());
}

// A chat tool's text passes the filter every tool result passes: a login git holds (here in the
// user's store) is masked in it, its address readable; another address's login stays.
TEST_F(ChatBranches, AChatToolsTextShowsNoLoginGitHolds) {
  const auto home = std::filesystem::temp_directory_path() / ("chat-logins-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  std::ofstream(home / ".git-credentials") << "https://alice:ChatSt0reTok3n@github.com\n";
  kestrune::testing::ScopedEnv env;
  env.set("HOME", home.string());
  register_chat_tool_backend(ChatToolRoute::Direct, "echo_login", [](const nlohmann::json&, const ChatToolCall&,
                                                                      state::AppState&, shell::AppHandle&) {
    return std::string("cloned https://alice:ChatSt0reTok3n@github.com/o/r and https://bob:Other1@elsewhere.example/");
  });
  const ChatToolCall call{.name = "echo_login", .arguments = "{}"};
  EXPECT_EQ(execute_chat_tool(call, *app_->state, *app_->shell->app_ptr()).text,
            "cloned https://***@github.com/o/r and https://bob:Other1@elsewhere.example/");
  register_chat_tool_backend(ChatToolRoute::Direct, "echo_login", {});
  std::filesystem::remove_all(home);
}

TEST_F(ChatBranches, ManagedChatRunsMediaToolsAndDeliversTheMedia) {
  use_managed_service();
  const std::string tools_turn =
      R"({"id":"c1","model":"served-1","content":[{"type":"text","text":"sure"},)"
      R"({"type":"tool_use","id":"t1","name":"generate_image","input":{"prompt":"a cat","count":9}},)"
      R"({"type":"tool_use","id":"t2","name":"fetch_page"}],"usage":{"input_tokens":11,"output_tokens":2,"cost_ticks":0}})";
  const std::string final_turn =
      R"({"id":"c2","model":"served-2","content":[{"type":"text","text":"Here "},{"type":"text","text":"it is"}],)"
      R"("usage":{"input_tokens":20,"output_tokens":5,"cost_ticks":0},)"
      R"("citations":[{"title":"T","url":"https://u.test"},{"title":"","url":"https://bare.test"}]})";
  fake_.on("POST", "/tai/v1/chat", {fakes::Reply::json(200, tools_turn), fakes::Reply::json(200, final_turn)});
  fake_.on("POST", "/tai/v1/images/generate",
           fakes::Reply::json(200, R"({"images":[{"base64":"AAAA","format":"png","index":0},)"
                                   R"({"base64":"BBBB","format":"png","index":1}],"model":"img-1","cost_ticks":25000000000})"));
  auto reply = invoke("generate_text", chat({{"prompt", "draw"},
                                             {"provider", "claude"},
                                             {"images", {{{"base64Data", "QUJD"}, {"format", "png"}}}},
                                             {"imageSettings", {{"aspectRatio", "16:9"}}},
                                             {"tools", {"web_search", "generate_image", "batch_images"}}}));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, R"({"content":"Here it is","inputTokens":31,"outputTokens":7,"modelUsed":"served-2",)"
                        R"j("citations":["[T](https://u.test)","https://bare.test"],"responseId":null,"mediaCost":0.0})j");

  auto sent = fake_.requests_to("POST", "/tai/v1/chat");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tai-key");
  auto first = json::parse(sent[0].body);
  EXPECT_EQ(first["model"], "grok-4-1-fast-non-reasoning");
  EXPECT_EQ(first["provider_options"], json::parse(R"({"search":true})"));
  ASSERT_EQ(first["tools"].size(), 1U);
  EXPECT_EQ(first["tools"][0]["name"], "generate_image");
  EXPECT_TRUE(first["messages"][0]["content"].get<std::string>().starts_with("You are a helpful AI assistant."));
  EXPECT_EQ(first["messages"][1]["content"], "draw\n[image:data:image/png;base64,QUJD]");
  auto second = json::parse(sent[1].body);
  ASSERT_EQ(second["messages"].size(), 5U);
  EXPECT_EQ(second["messages"][2]["role"], "assistant");
  EXPECT_EQ(second["messages"][2]["content_blocks"].size(), 2U);
  EXPECT_EQ(second["messages"][3]["content"],
            "Image generation queued (4 image(s) via trellion-ai). Images will appear in the conversation when ready. "
            "Prompt: \"a cat\"");
  EXPECT_EQ(second["messages"][4], json::parse(R"({"role":"tool","content":"Unknown media tool: fetch_page",)"
                                               R"("tool_call_id":"t2"})"));
  EXPECT_TRUE(tool_event_payloads(app_->shell->events()).empty());

  await_tasks();
  auto image_request = json::parse(fake_.requests_to("POST", "/tai/v1/images/generate").at(0).body);
  EXPECT_EQ(image_request["count"], 4);
  EXPECT_EQ(image_request["aspect_ratio"], "16:9");
  EXPECT_EQ(image_request["model"], "grok-imagine-image");
  const auto media = events_named("chat-media-generated");
  ASSERT_EQ(media.size(), 2U);
  EXPECT_EQ(media[1].payload_json, R"({"mediaType":"image","base64Data":"BBBB","format":"png","prompt":"a cat",)"
                                   R"("revisedPrompt":null,"model":"img-1"})");
  auto usage = rows("SELECT source, model, images_generated, total_cost FROM usage ORDER BY source");
  ASSERT_EQ(usage.size(), 2U);
  EXPECT_EQ(usage[0]["source"], "chat");
  EXPECT_EQ(usage[1]["source"], "image");
  EXPECT_EQ(usage[1]["images_generated"], 2);
  auto activity = rows("SELECT * FROM activity WHERE tool = 'generate_image'");
  ASSERT_EQ(activity.size(), 1U);
  EXPECT_EQ(activity[0]["cost"], 2.5);
}

TEST_F(ChatBranches, ManagedChatLimitsAndFailures) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/chat",
           fakes::Reply::json(200, R"({"id":"c","model":"m","content":[{"type":"tool_use","id":"t","name":"nothing",)"
                                   R"("input":{}}],"usage":{"input_tokens":1,"output_tokens":1,"cost_ticks":0}})"));
  EXPECT_EQ(failure("generate_text", chat({{"prompt", "p"}, {"provider", "xai"}, {"systemPrompt", ""},
                                           {"tools", {"generate_video"}}})),
            "Chat tool loop reached maximum iterations");
  auto sent = fake_.requests_to("POST", "/tai/v1/chat");
  ASSERT_EQ(sent.size(), 5U);
  EXPECT_EQ(json::parse(sent[0].body)["messages"][0]["role"], "user");  // "" means no system message
  await_writes();
  auto paid = rows("SELECT input_tokens FROM usage");  // the five answered requests, no activity entry
  ASSERT_EQ(paid.size(), 1U);
  EXPECT_EQ(paid[0]["input_tokens"], 5);
  EXPECT_TRUE(rows("SELECT * FROM activity WHERE source = 'chat' AND tool = NONE").empty());
  rows("DELETE usage; DELETE activity;");

  // A failure after an answered request still pays for that request.
  fake_.on("POST", "/tai/v1/chat",
           {fakes::Reply::json(200, R"({"id":"c","model":"m","content":[{"type":"tool_use","id":"t","name":"nothing"}],)"
                                    R"("usage":{"input_tokens":6,"output_tokens":2,"cost_ticks":0}})"),
            fakes::Reply::json(400, R"({"error":"nope"})")});
  EXPECT_TRUE(failure("generate_text", chat({{"prompt", "p"}, {"provider", "xai"}})).starts_with("Trellion AI error: "));
  await_writes();
  auto usage = rows("SELECT input_tokens FROM usage");
  ASSERT_EQ(usage.size(), 1U);
  EXPECT_EQ(usage[0]["input_tokens"], 6);
  EXPECT_TRUE(rows("SELECT * FROM activity").empty());
}

TEST_F(ChatBranches, ManagedVideoFailureIsLoggedAndSpeechIsDelivered) {
  use_managed_service();
  const std::string calls =
      R"({"id":"c","model":"m","content":[{"type":"tool_use","id":"v","name":"generate_video",)"
      R"("input":{"prompt":"waves","duration_seconds":30}},{"type":"tool_use","id":"s","name":"generate_tts_audio",)"
      R"("input":{"text":"hello"}}]})";
  fake_.on("POST", "/tai/v1/chat",
           {fakes::Reply::json(200, calls), fakes::Reply::json(200, R"({"id":"d","model":"m","content":[]})")});
  fake_.on("POST", "/tai/v1/video/generate", fakes::Reply::json(400, R"({"error":"no video"})"));
  fake_.on("POST", "/tai/v1/audio/tts",
           fakes::Reply::json(200, R"({"audio_base64":"SUQz","format":"mp3","size_bytes":3,"model":"tts-1","cost_ticks":0})"));
  ASSERT_TRUE(invoke("generate_text", chat({{"prompt", "p"}, {"provider", "xai"}, {"tools", {"generate_video"}}})).ok);
  auto second = json::parse(fake_.requests_to("POST", "/tai/v1/chat").at(1).body);
  EXPECT_EQ(second["messages"][3]["content"],
            "Video generation queued via trellion-ai (10s). Video will appear when ready. Prompt: \"waves\"");
  EXPECT_EQ(second["messages"][4]["content"], "TTS audio generated and delivered.");
  auto tts = json::parse(fake_.requests_to("POST", "/tai/v1/audio/tts").at(0).body);
  EXPECT_EQ(tts["voice"], "alloy");
  EXPECT_EQ(tts["model"], "gpt-4o-mini-tts");

  await_tasks();
  const auto media = events_named("chat-media-generated");
  ASSERT_EQ(media.size(), 1U);
  EXPECT_EQ(media[0].payload_json, R"({"mediaType":"audio","base64Data":"SUQz","format":"mp3","prompt":"hello",)"
                                   R"("revisedPrompt":null,"model":"tts-1"})");
  EXPECT_EQ(json::parse(fake_.requests_to("POST", "/tai/v1/video/generate").at(0).body)["duration_seconds"], 10);
  auto failed = rows("SELECT * FROM activity WHERE tool = 'generate_video'");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0]["level"], "error");
}

TEST_F(ChatBranches, NoteToolsNeedTheTokenAndLogFailuresAsErrors) {
  std::vector<std::string> calls;
  JoplinNotes notes;
  notes.search = [&](const std::string& token, const std::string& query) -> std::expected<std::string, std::string> {
    calls.push_back(token + "|" + query);
    return "found: " + query;
  };
  notes.save = [&](const std::string& token, const std::string& title, const std::string& body,
                   const std::optional<std::string>& notebook) -> std::expected<std::string, std::string> {
    calls.push_back(token + "|" + title + "|" + body + "|" + notebook.value_or("-"));
    return std::unexpected(std::string("Joplin is not running"));
  };
  set_joplin_notes(notes);
  const std::string tools_turn =
      R"({"choices":[{"finish_reason":"tool_calls","message":{"tool_calls":[)"
      R"({"id":"a","function":{"name":"joplin_search","arguments":"{\"query\":\"plans 2025\"}"}},)"
      R"({"id":"b","function":{"name":"joplin_save_note","arguments":"{\"body\":\"text\"}"}}]}}]})";
  const std::string final_turn = R"({"choices":[{"finish_reason":"stop","message":{"content":"ok"}}]})";
  auto run = [&] {
    fake_.on("POST", "/v1/chat/completions", {fakes::Reply::json(200, tools_turn), fakes::Reply::json(200, final_turn)});
    app_->shell->clear_events();
    EXPECT_TRUE(invoke("generate_text", chat({{"prompt", "p"}, {"provider", "openai"}, {"tools", {"joplin_search"}}})).ok);
    auto sent = fake_.requests_to("POST", "/v1/chat/completions");
    auto messages = json::parse(sent.back().body)["messages"];
    return std::pair{messages[3]["content"].get<std::string>(), messages[4]["content"].get<std::string>()};
  };

  auto [search, save] = run();
  EXPECT_EQ(search, std::string(kNoJoplinToken));
  EXPECT_EQ(save, std::string(kNoJoplinToken));
  EXPECT_TRUE(calls.empty());

  app_->state->joplin_api_token->set("");  // an empty token is still a token
  std::tie(search, save) = run();
  EXPECT_EQ(search, "found: plans 2025");
  EXPECT_EQ(save, "Joplin is not running");
  EXPECT_EQ(calls, (std::vector<std::string>{"|plans 2025", "|Untitled|text|-"}));
  runtime::wait_idle();
  await_writes();
  auto logged = rows("SELECT tool, level FROM activity WHERE source = 'chat' AND tool != NONE ORDER BY tool");
  ASSERT_EQ(logged.size(), 2U);
  EXPECT_EQ(logged[0], json::parse(R"({"tool":"joplin_save_note","level":"error"})"));
  EXPECT_EQ(logged[1], json::parse(R"({"tool":"joplin_search","level":"info"})"));
}

}  // namespace
}  // namespace kestrune::commands::chat

namespace kestrune::commands::chat {
namespace {

// The toolkits' provider addresses aimed at the fake for one test.
struct ToolkitAddresses {
  image_gen::Endpoints images = image_gen::endpoints();
  video_gen::Endpoints videos = video_gen::endpoints();
  explicit ToolkitAddresses(const std::string& base) {
    auto aimed_images = images;
    aimed_images.openai = aimed_images.xai = aimed_images.gemini = base;
    image_gen::set_endpoints(aimed_images);
    auto aimed_videos = videos;
    aimed_videos.openai = aimed_videos.xai = aimed_videos.gemini = base;
    video_gen::set_endpoints(aimed_videos);
  }
  ~ToolkitAddresses() {
    image_gen::set_endpoints(images);
    video_gen::set_endpoints(videos);
  }
};

TEST_F(ChatBranches, DirectMediaToolsQueueWithTheUsersKeysAndDeliverTheMedia) {
  install_direct_media_tools();
  ToolkitAddresses aimed(fake_.base_url());
  const std::string calls =
      R"({"content":[{"type":"tool_use","id":"i","name":"generate_image",)"
      R"("input":{"prompt":"a cat","count":9,"provider":"openai_dalle3"}},)"
      R"({"type":"tool_use","id":"v","name":"generate_video","input":{"prompt":"waves","duration_seconds":30}}],)"
      R"("stop_reason":"tool_use","usage":{"input_tokens":1,"output_tokens":1}})";
  fake_.on("POST", "/v1/messages",
           {fakes::Reply::json(200, calls),
            fakes::Reply::json(200, R"({"content":[],"stop_reason":"end_turn","usage":{"input_tokens":1,"output_tokens":1}})")});
  fake_.on("POST", "/v1/images/generations",
           fakes::Reply::json(200, R"({"data":[{"b64_json":"AAAA","revised_prompt":"a fat cat"}]})"));
  fake_.on("POST", "/v1/videos/generations", fakes::Reply::json(400, R"({"error":"no video today"})"));
  ASSERT_TRUE(invoke("generate_text", chat({{"prompt", "p"}, {"provider", "claude"},
                                            {"tools", {"generate_image", "generate_video"}}})).ok);
  auto second = json::parse(fake_.requests_to("POST", "/v1/messages").at(1).body);
  EXPECT_EQ(second["messages"][2]["content"][0]["content"],
            "Image generation queued (4 image(s) via openai_dalle3). Images will appear in the conversation when ready. "
            "Prompt: \"a cat\"");
  EXPECT_EQ(second["messages"][2]["content"][1]["content"],
            "Video generation queued (10s via grok_video). Video will appear in the conversation when ready. "
            "Prompt: \"waves\"");

  await_tasks();
  auto image_request = fake_.requests_to("POST", "/v1/images/generations").at(0);
  EXPECT_EQ(image_request.header("Authorization"), "Bearer openai-key");
  // The word named DALL·E 3, which OpenAI retired: the OpenAI image model the catalogue picks goes out.
  const std::string sent = image_gen::model_id(image_gen::ImageGenProvider::OpenAiDallE3);
  EXPECT_NE(sent, "dall-e-3");
  EXPECT_EQ(json::parse(image_request.body)["model"], sent);
  EXPECT_EQ(fake_.requests_to("POST", "/v1/videos/generations").at(0).header("Authorization"), "Bearer xai-key");
  const auto media = events_named("chat-media-generated");
  ASSERT_EQ(media.size(), 1U);
  EXPECT_EQ(media[0].payload_json, R"({"mediaType":"image","base64Data":"AAAA","format":"png","prompt":"a cat",)"
                                   R"("revisedPrompt":"a fat cat","model":")" + sent + R"("})");
  auto usage = rows("SELECT model, images_generated FROM usage WHERE source = 'image'");
  ASSERT_EQ(usage.size(), 1U);
  EXPECT_EQ(usage[0]["model"], sent);
  EXPECT_EQ(usage[0]["images_generated"], 1);
  EXPECT_EQ(rows("SELECT * FROM activity WHERE tool = 'generate_image' AND level = 'info'").size(), 1U);
  EXPECT_EQ(rows("SELECT * FROM activity WHERE tool = 'generate_video' AND level = 'error'").size(), 1U);
}

TEST_F(ChatBranches, ManagedMediaNeedsAKeyBeforeItIsQueued) {
  use_managed_service("");
  const std::string calls =
      R"({"id":"c","model":"m","content":[{"type":"tool_use","id":"i","name":"generate_image","input":{}},)"
      R"({"type":"tool_use","id":"v","name":"generate_video","input":{}}]})";
  fake_.on("POST", "/tai/v1/chat",
           {fakes::Reply::json(200, calls), fakes::Reply::json(200, R"({"id":"d","model":"m","content":[]})")});
  ASSERT_TRUE(invoke("generate_text", chat({{"prompt", "p"}, {"provider", "xai"}, {"tools", {"batch_images"}}})).ok);
  EXPECT_FALSE(json::parse(fake_.requests_to("POST", "/tai/v1/chat").at(0).body).contains("tools"));  // none defined
  auto messages = json::parse(fake_.requests_to("POST", "/tai/v1/chat").at(1).body)["messages"];
  EXPECT_EQ(messages[2]["content"], "Image generation failed: no Trellion AI key is configured. Nothing was queued.");
  EXPECT_EQ(messages[3]["content"], "Video generation failed: no Trellion AI key is configured. Nothing was queued.");
  runtime::wait_idle();
  EXPECT_TRUE(fake_.requests_to("POST", "/tai/v1/images/generate").empty());
  EXPECT_TRUE(fake_.requests_to("POST", "/tai/v1/video/generate").empty());
}

TEST_F(ChatBranches, CancelStopsClaudeAndGeminiMidRequest) {
  struct Case {
    std::string provider;
    std::string path;
  };
  const Case cases[] = {{"claude", "/v1/messages"}, {"gemini", "/v1beta/models/g:generateContent"}};
  for (const auto& c : cases) {
    fake_.on("POST", c.path, fakes::Reply::json(200, "{}").after(30s));
    const std::size_t before = fake_.requests().size();
    std::promise<shell::Reply> answered;
    app_->shell->invoke_async(
        "generate_text", chat({{"prompt", "slow"}, {"provider", c.provider}, {"model", "g"}, {"tools", {"fetch_page"}}}),
        [&](shell::Reply reply) { answered.set_value(std::move(reply)); });
    ASSERT_TRUE(fake_.wait_for_requests(before + 1, 10s)) << c.provider;
    answer("cancel_generation", json::object());
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready) << c.provider;
    EXPECT_EQ(json::parse(future.get().json), "Generation cancelled") << c.provider;
  }
  app_->state->generation_cancelled->store(false);
}

// The managed road too: the Stop ends the request in flight, not only the loop between requests.
TEST_F(ChatBranches, CancelStopsTheManagedChatMidRequest) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/chat", fakes::Reply::json(200, R"({"id":"c","model":"m","content":[]})").after(10min));
  std::promise<shell::Reply> answered;
  app_->shell->invoke_async("generate_text", chat({{"prompt", "slow"}, {"provider", "xai"}}),
                            [&](shell::Reply reply) { answered.set_value(std::move(reply)); });
  ASSERT_TRUE(fake_.wait_for_requests(1, 10s));
  answer("cancel_generation", json::object());
  auto future = answered.get_future();
  ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(json::parse(future.get().json), "Generation cancelled");
  EXPECT_EQ(fake_.requests_to("POST", "/tai/v1/chat").size(), 1U);
  app_->state->generation_cancelled->store(false);
}

// Every text model the catalogue offers each chat branch, and every one its provider retired as a
// stored choice, through the strict fakes: each request names the model the catalogue says, and
// the reply names it too, so the page shows the replacement.
TEST_F(ChatBranches, EveryBranchSendsEachCatalogueModelAndAStoredRetiredOneAsItsReplacement) {
  using model_catalogue::Provider;
  using model_catalogue::Use;
  app_->state->deepseek_api_key->set("deepseek-key");
  const std::string today = model_catalogue::today_utc();
  // One answer every interface reads its own part of.
  fake_.otherwise(fakes::Reply::json(200, R"({
    "output":[{"type":"message","content":[{"type":"output_text","text":"ok"}]}],
    "content":[{"type":"text","text":"ok"}],"stop_reason":"end_turn",
    "candidates":[{"content":{"role":"model","parts":[{"text":"ok"}]},"finishReason":"STOP"}],
    "choices":[{"message":{"role":"assistant","content":"ok"},"finish_reason":"stop"}],
    "usage":{"input_tokens":1,"output_tokens":1}})"));
  struct Branch {
    const char* provider;
    Provider table;
    bool tools;  // a general tool sends the request down the tool loop of the provider's own form
  };
  const Branch branches[] = {
      {"xai", Provider::xai, false},        {"claude", Provider::anthropic, false}, {"claude", Provider::anthropic, true},
      {"gemini", Provider::gemini, false},  {"gemini", Provider::gemini, true},     {"openai", Provider::openai, false},
      {"openai", Provider::openai, true},   {"deepseek", Provider::deepseek, false}, {"deepseek", Provider::deepseek, true},
  };
  for (const auto& branch : branches) {
    std::vector<std::string> stored;
    for (const auto* model : model_catalogue::listed(branch.table, Use::text, today)) stored.emplace_back(model->id);
    for (const auto& model : model_catalogue::models(branch.table)) {
      if (model_catalogue::serves(model.uses, Use::text) &&
          model_catalogue::state(model, today) == model_catalogue::State::retired) {
        stored.emplace_back(model.id);
      }
    }
    for (const auto& model : stored) {
      const std::string expected = model_catalogue::current_id(branch.table, model, today);
      SCOPED_TRACE(std::string(branch.provider) + (branch.tools ? " with tools " : " ") + model + " as " + expected);
      const std::size_t before = fake_.requests().size();
      json request = {{"prompt", "p"}, {"provider", branch.provider}, {"model", model}};
      if (branch.tools) request["tools"] = {"fetch_page"};
      auto reply = answer("generate_text", chat(request));
      ASSERT_EQ(fake_.requests().size(), before + 1);
      EXPECT_TRUE(fake_.refusals().empty()) << fake_.refusals().back().reply.body;
      EXPECT_EQ(reply["modelUsed"], expected);
      const auto sent = fake_.requests().back();
      if (branch.table == Provider::gemini) {
        EXPECT_EQ(sent.path, "/v1beta/models/" + expected + ":generateContent");
      } else {
        EXPECT_EQ(json::parse(sent.body)["model"], expected);
      }
    }
  }
}

// OpenAI's GPT-6 models take function tools only on Responses (the fake refuses them on chat
// completions): their tool turns go there, with the chat's events, loop and usage as on the other
// interface; the calls' output items go back whole, each result as a function_call_output. A
// model that takes tools on chat completions keeps that road.
TEST_F(ChatBranches, OpenAiToolTurnsGoOverResponsesForTheModelsThatTakeToolsOnlyThere) {
  const std::string model = "gpt-6.2-sol-2026-11-17";  // a dated snapshot, whatever the day
  const std::string calls_turn = R"({"id":"resp_1","status":"completed","output":[
    {"type":"reasoning","id":"rs_1","summary":[]},
    {"type":"message","role":"assistant","content":[{"type":"output_text","text":"looking"}]},
    {"type":"function_call","id":"fc_1","call_id":"call_a","name":"nothing","arguments":"{\"q\":1}"},
    {"type":"function_call","id":"fc_2","call_id":"call_b","name":"nothing_else"}],
    "usage":{"input_tokens":7,"output_tokens":2}})";
  const std::string final_turn = R"({"id":"resp_2","status":"completed","output":[
    {"type":"message","role":"assistant","content":[{"type":"output_text","text":"done"}]}],
    "usage":{"input_tokens":9,"output_tokens":3}})";
  fake_.on("POST", "/v1/responses", {fakes::Reply::json(200, calls_turn), fakes::Reply::json(200, final_turn)});
  auto reply = invoke("generate_text", chat({{"prompt", "go"},
                                             {"provider", "openai"},
                                             {"model", model},
                                             {"systemPrompt", "be brief"},
                                             {"temperature", 0.5},
                                             {"history", {{{"role", "assistant"}, {"content", "earlier"}}}},
                                             {"tools", {"fetch_page"}}}));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, R"({"content":"done","inputTokens":16,"outputTokens":5,"modelUsed":")" + model + R"(",)"
                        R"("citations":null,"responseId":null,"mediaCost":0.0})");
  EXPECT_TRUE(fake_.refusals().empty()) << fake_.refusals().front().reply.body;
  EXPECT_TRUE(fake_.requests_to("POST", "/v1/chat/completions").empty());

  const auto sent = fake_.requests_to("POST", "/v1/responses");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer openai-key");
  const json first = json::parse(sent[0].body);
  EXPECT_EQ(first["model"], model);
  EXPECT_EQ(first["max_output_tokens"], 64000);
  EXPECT_FALSE(first.contains("temperature"));  // GPT-6 takes none but its own
  EXPECT_EQ(first["input"], json::parse(R"([{"role":"system","content":"be brief"},{"role":"assistant","content":"earlier"},)"
                                        R"({"role":"user","content":"go"}])"));
  ASSERT_EQ(first["tools"].size(), 1U);
  EXPECT_EQ(first["tools"][0]["type"], "function");
  EXPECT_EQ(first["tools"][0]["name"], "fetch_page");
  EXPECT_FALSE(first["tools"][0].contains("function"));
  const json second = json::parse(sent[1].body);
  const json output = json::parse(calls_turn)["output"];
  ASSERT_EQ(second["input"].size(), 9U);
  for (std::size_t i = 0; i < output.size(); ++i) EXPECT_EQ(second["input"][3 + i], output[i]);  // echoed whole
  EXPECT_EQ(second["input"][7],
            json({{"type", "function_call_output"}, {"call_id", "call_a"}, {"output", "Unknown media tool: nothing"}}));
  EXPECT_EQ(second["input"][8], json({{"type", "function_call_output"}, {"call_id", "call_b"},
                                      {"output", "Unknown media tool: nothing_else"}}));

  const auto payloads = tool_event_payloads(app_->shell->events());
  ASSERT_EQ(payloads.size(), 4U);
  EXPECT_EQ(payloads[0], R"({"toolCallId":"call_a","name":"nothing","arguments":"{\"q\":1}","status":"executing",)"
                         R"("serverSide":false})");
  EXPECT_EQ(payloads[2], R"({"toolCallId":"call_b","name":"nothing_else","arguments":"{}","status":"executing",)"
                         R"("serverSide":false})");
  await_writes();
  auto usage = rows("SELECT * FROM usage");
  ASSERT_EQ(usage.size(), 1U);
  EXPECT_EQ(usage[0]["input_tokens"], 16);
  auto activity = rows("SELECT * FROM activity");
  ASSERT_EQ(activity.size(), 1U);
  EXPECT_EQ(activity[0]["source_label"], "openai / " + model);

  // A response cut short runs none of its calls; a refusal reads as on the other interface.
  fake_.on("POST", "/v1/responses",
           fakes::Reply::json(200, R"({"status":"incomplete","output":[{"type":"message","content":[{"type":"output_text",)"
                                   R"("text":"cut"}]},{"type":"function_call","call_id":"c","name":"nothing"}]})"));
  app_->shell->clear_events();
  EXPECT_EQ(answer("generate_text", chat({{"prompt", "go"}, {"provider", "openai"}, {"model", model},
                                          {"tools", {"fetch_page"}}}))["content"],
            "cut");
  EXPECT_TRUE(tool_event_payloads(app_->shell->events()).empty());
  fake_.on("POST", "/v1/responses", fakes::Reply::json(401, R"({"error":{"message":"bad key openai-key"}})"));
  EXPECT_EQ(failure("generate_text", chat({{"prompt", "go"}, {"provider", "openai"}, {"model", model},
                                           {"tools", {"fetch_page"}}})),
            "API error 401 Unauthorized: bad key ***");

  // GPT-5.4 takes function tools on chat completions at its default effort: it stays there.
  fake_.on("POST", "/v1/chat/completions",
           fakes::Reply::json(200, R"({"choices":[{"finish_reason":"stop","message":{"content":"ok"}}]})"));
  EXPECT_EQ(answer("generate_text", chat({{"prompt", "go"}, {"provider", "openai"}, {"model", "gpt-5.4-2026-03-05"},
                                          {"tools", {"fetch_page"}}}))["content"],
            "ok");
  EXPECT_EQ(fake_.requests_to("POST", "/v1/chat/completions").size(), 1U);
  EXPECT_TRUE(fake_.refusals().empty()) << fake_.refusals().front().reply.body;
}

// DeepSeek's models think unless told not to, and a thinking model's reasoning goes back with the
// calls it made (the fake refuses the turn without it). A stored deepseek-chat, its non-thinking
// model, goes out as the model DeepSeek names in its place with thinking off.
TEST_F(ChatBranches, DeepSeekGetsItsReasoningBackAndARetiredNonThinkingChoiceStaysSo) {
  app_->state->deepseek_api_key->set("deepseek-key");
  const std::string calls = R"({"choices":[{"message":{"role":"assistant","content":"","reasoning_content":"look it up",
    "tool_calls":[{"id":"c1","type":"function","function":{"name":"fetch_page","arguments":"{\"url\":\"http://127.0.0.1:1/\"}"}}]},
    "finish_reason":"tool_calls"}],"usage":{"prompt_tokens":1,"completion_tokens":1}})";
  const std::string done = R"({"choices":[{"message":{"role":"assistant","content":"done"},"finish_reason":"stop"}]})";
  const std::string flash(model_catalogue::pick(model_catalogue::Provider::deepseek, model_catalogue::Role::chat));
  for (const auto& [stored, thinking_off] : {std::pair{flash, false}, std::pair{std::string("deepseek-chat"), true}}) {
    SCOPED_TRACE(stored);
    fakes::FakeServer server;
    server.on("POST", "/v1/chat/completions", {fakes::Reply::json(200, calls), fakes::Reply::json(200, done)});
    auto settings = chat_settings();
    settings.deepseek_base_url = server.base_url();
    set_chat_settings(settings);
    auto reply = answer("generate_text",
                        chat({{"prompt", "p"}, {"provider", "deepseek"}, {"model", stored}, {"tools", {"fetch_page"}}}));
    EXPECT_EQ(reply["content"], "done");
    EXPECT_TRUE(server.refusals().empty()) << server.refusals().front().reply.body;
    const auto sent = server.requests_to("POST", "/v1/chat/completions");
    ASSERT_EQ(sent.size(), 2U);
    const json second = json::parse(sent[1].body);
    EXPECT_EQ(second["model"], model_catalogue::current_id(model_catalogue::Provider::deepseek, stored));
    EXPECT_EQ(second["messages"][2]["reasoning_content"], "look it up");
    EXPECT_EQ(second.contains("thinking"), thinking_off) << second.dump();
  }
}

}  // namespace
}  // namespace kestrune::commands::chat
