// Every command that talks to a provider, against one that refuses the key and echoes it back,
// and against one that answers 200 with an error object: the answer is the provider's error,
// and the key shows only as "***".
#include <gtest/gtest.h>

#include <filesystem>

#include "app/dispatch.h"
#include "app/setup.h"
#include "fakes/fake_server.h"
#include "runtime/task_pool.h"
#include "shell/headless_shell.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::app {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kKey = "sk-echo-Key-4471-secret";

struct Road {
  const char* name;
  const char* command;
  json payload;
  bool answers_read = true;  // a 200 body is read as the answer (batches, research and embeddings read their own)
};

json chat(const char* provider, std::vector<std::string> tools = {}) {
  return {{"request", {{"prompt", "hello"}, {"provider", provider}, {"model", "m1"}, {"tools", std::move(tools)}}}};
}

// The roads whose answer carries the provider's refusal itself.
std::vector<Road> roads() {
  return {
      {"Claude chat with web search", "generate_text", chat("claude", {"web_search"})},
      {"Claude chat", "generate_text", chat("claude")},
      {"OpenAI chat with web search", "generate_text", chat("openai", {"web_search"})},
      {"OpenAI chat", "generate_text", chat("openai")},
      {"Gemini chat with web search", "generate_text", chat("gemini", {"web_search"})},
      {"Gemini chat", "generate_text", chat("gemini")},
      {"xAI chat", "generate_text", chat("xai")},
      {"prompt idea", "generate_prompt_idea", {{"mediaType", "image"}}},
      {"OpenAI batches", "batch_list", {{"provider", "openai"}}, false},
      {"Anthropic batches", "batch_list", {{"provider", "anthropic"}}, false},
      {"Gemini batches", "batch_list", {{"provider", "gemini"}}, false},
      {"xAI batches", "batch_list", {{"provider", "xai"}}, false},
      {"embeddings", "generate_embeddings", {{"request", {{"texts", {"a"}}}}}, false},
      {"collections list", "collections_list", json::object()},
      {"collection create", "collections_create", {{"name", "notes"}}},
      {"OpenAI deep research", "deep_research_start", {{"request", {{"query", "q"}, {"provider", "openai"}}}}, false},
      {"Gemini deep research", "deep_research_start", {{"request", {{"query", "q"}, {"provider", "gemini"}}}}, false},
  };
}

// The body in one write, or in writes of one byte each.
fakes::Reply answer(int status, const std::string& body, bool bytewise) {
  if (!bytewise) return fakes::Reply::json(status, body);
  auto reply = fakes::Reply::stream(fakes::split_every(body, 1), "application/json");
  reply.status = status;
  return reply;
}

class ProviderErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_.path() / "data");
    env_.set("HOME", home_.str())
        .set("XDG_DATA_HOME", (home_.path() / "data").string())
        .set("KESTRUNE_GUIDE_BASE_URL", provider_.base_url());
    for (const char* name : {"XAI_API_KEY", "OPENAI_API_KEY", "ANTHROPIC_API_KEY", "GEMINI_API_KEY"})
      env_.set(name, kKey);
    env_.unset("XAI_MANAGEMENT_KEY").unset("GENAI_API_KEY").unset("KESTRUNE_TRELLION_AI_BASE_URL");
    for (const char* name : {"KESTRUNE_XAI_BASE_URL", "KESTRUNE_OPENAI_BASE_URL", "KESTRUNE_ANTHROPIC_BASE_URL",
                             "KESTRUNE_GEMINI_BASE_URL", "KESTRUNE_XAI_MANAGEMENT_BASE_URL"})
      env_.set(name, provider_.base_url());
    shell::AppBuilder builder;
    builder.handler(invoke_handler);
    builder.on_setup(setup);
    auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
    ASSERT_TRUE(built) << built.error();
    app_ = std::move(*built);
  }
  void TearDown() override {
    runtime::wait_idle();
    app_.reset();
  }

  // One for the whole process: the addresses are read once, at the first start-up.
  static inline fakes::FakeServer provider_;
  testing::TempFolder home_;
  testing::ScopedEnv env_;
  std::unique_ptr<shell::HeadlessShell> app_;
};

TEST_F(ProviderErrors, AnEchoedKeyShowsOnlyAsStars) {
  const json refusal = {{"error",
                         {{"message", "Incorrect API key provided: " + kKey + ". Find your key in the console."},
                          {"type", "invalid_request_error"},
                          {"code", "invalid_api_key"}}}};
  for (bool bytewise : {false, true}) {
    SCOPED_TRACE(bytewise ? "1-byte writes" : "one write");
    provider_.otherwise(answer(401, refusal.dump(), bytewise));
    for (const auto& road : roads()) {
      const auto before = provider_.requests().size();
      auto reply = app_->invoke(road.command, road.payload, std::chrono::seconds(60));
      EXPECT_GT(provider_.requests().size(), before) << road.name << " never asked the provider";
      EXPECT_FALSE(reply.ok) << road.name << ": " << reply.json;
      EXPECT_EQ(reply.json.find(kKey), std::string::npos) << road.name << ": " << reply.json;
      EXPECT_NE(reply.json.find("Incorrect API key provided: ***. Find your key"), std::string::npos)
          << road.name << ": " << reply.json;
      EXPECT_NE(reply.json.find("401 Unauthorized"), std::string::npos) << road.name << ": " << reply.json;
    }
  }
}

TEST_F(ProviderErrors, ASuccessCarryingAnErrorObjectIsThatError) {
  const std::string shapes[] = {
      json({{"type", "error"}, {"error", {{"type", "overloaded_error"}, {"message", "Overloaded " + kKey}}}}).dump(),
      json({{"error", {{"code", 503}, {"message", "Overloaded " + kKey}, {"status", "UNAVAILABLE"}}}}).dump(),
  };
  for (const auto& shape : shapes) {
    for (bool bytewise : {false, true}) {
      SCOPED_TRACE(bytewise ? "1-byte writes" : "one write");
      provider_.otherwise(answer(200, shape, bytewise));
      for (const auto& road : roads()) {
        if (!road.answers_read) continue;
        auto reply = app_->invoke(road.command, road.payload, std::chrono::seconds(60));
        EXPECT_FALSE(reply.ok) << road.name << " " << shape << ": " << reply.json;
        EXPECT_NE(reply.json.find("Overloaded ***"), std::string::npos)
            << road.name << " " << shape << ": " << reply.json;
      }
    }
  }
}

}  // namespace
}  // namespace kestrune::app
