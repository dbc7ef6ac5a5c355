// Route advice through the headless shell, with the key slots set per case.

#include <gtest/gtest.h>

#include <map>

#include "commands/model_router/model_route.h"
#include "commands/model_router/route_tables.h"
#include "../account_shell.h"

namespace kestrune::commands::model_router {
namespace {

using Keys = std::map<std::string, std::string>;  // provider -> key value

void set_only_keys(state::AppState& state, const Keys& keys) {
  for (auto* slot : {&state.xai_api_key, &state.anthropic_api_key, &state.gemini_api_key, &state.openai_api_key,
                     &state.deepseek_api_key}) {
    (*slot)->set(std::nullopt);
  }
  for (const auto& [provider, key] : keys) {
    if (provider == "xai") state.xai_api_key->set(key);
    if (provider == "anthropic") state.anthropic_api_key->set(key);
    if (provider == "google") state.gemini_api_key->set(key);
    if (provider == "openai") state.openai_api_key->set(key);
    if (provider == "deepseek") state.deepseek_api_key->set(key);
  }
}

struct RouteCase {
  const char* name;
  Keys keys;
  nlohmann::json args;
  const char* expected;  // the reply as the page receives it
};

TEST(ModelRoute, DecidesInStepOrder) {
  const RouteCase cases[] = {
      {"category with its first provider's key", {{"google", "g"}}, {{"prompt", "x"}, {"category", "research"}},
       R"({"model":"gemini-2.5-pro","provider":"google","reason":"1M context, strong multimodal"})"},
      {"category falls to its second candidate", {{"xai", "x"}}, {{"prompt", "x"}, {"category", "research"}},
       R"({"model":"grok-4-1-fast-reasoning","provider":"xai","reason":"2M context fallback"})"},
      {"category without keys gives way to the override",
       {{"deepseek", "d"}},
       {{"prompt", "x"}, {"category", "code_review"}, {"modelOverride", "claude-opus"}},
       R"({"model":"claude-opus","provider":"anthropic","reason":"User-selected model"})"},
      {"override needs no key", {}, {{"prompt", "x"}, {"modelOverride", "my-o3-mini"}},
       R"({"model":"my-o3-mini","provider":"openai","reason":"User-selected model"})"},
      {"unknown category routes like general", {{"xai", "x"}}, {{"prompt", "review"}, {"category", "poetry"}},
       R"({"model":"grok-4-1-fast-reasoning","provider":"xai","reason":"Default general-purpose model"})"},
      {"categories compare case-sensitively", {{"google", "g"}}, {{"prompt", "hello"}, {"category", "Research"}},
       R"({"model":"gemini-2.5-flash","provider":"google","reason":"Fallback"})"},
      {"review and fix tie goes to code generation", {{"anthropic", "a"}},
       {{"prompt", "Review this and fix bug 12"}},
       R"({"model":"claude-sonnet-4-5-20250929","provider":"anthropic","reason":"Best SWE-bench scores for code generation"})"},
      {"PR review counts twice", {{"anthropic", "a"}}, {{"prompt", "PR REVIEW please, build it"}},
       R"({"model":"claude-opus-4-20250514","provider":"anthropic","reason":"Best for catching subtle bugs"})"},
      {"no keyword and only an OpenAI key", {{"openai", "o"}}, {{"prompt", "hello there"}},
       R"({"model":"gpt-5","provider":"openai","reason":"Only available provider"})"},
      {"only a DeepSeek key", {{"deepseek", "d"}}, {{"prompt", "hello"}, {"category", "research"}},
       R"({"model":"deepseek-chat","provider":"deepseek","reason":"Only available provider"})"},
      {"an empty key counts as present", {{"xai", ""}}, {{"prompt", "classify these"}},
       R"({"model":"grok-4-1-fast-non-reasoning","provider":"xai","reason":"Ultra-cheap classification"})"},
      {"no keys at all", {}, {{"prompt", "anything"}, {"category", "research"}},
       R"j({"model":"grok-4-1-fast-reasoning","provider":"xai","reason":"Default (no API keys detected)"})j"},
      {"null optionals are absent", {}, {{"prompt", "x"}, {"category", nullptr}, {"modelOverride", nullptr}},
       R"j({"model":"grok-4-1-fast-reasoning","provider":"xai","reason":"Default (no API keys detected)"})j"},
  };
  auto app = testing::make_account_shell();
  for (const auto& c : cases) {
    set_only_keys(*app.state, c.keys);
    auto reply = app.invoke("model_route", c.args);
    ASSERT_TRUE(reply.ok) << c.name << ": " << reply.json;
    EXPECT_EQ(reply.json, c.expected) << c.name;
  }
}

TEST(ModelRoute, RejectsAMissingPrompt) {
  auto app = testing::make_account_shell();
  auto reply = app.invoke("model_route", {{"category", "research"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.json.find("prompt"), std::string::npos) << reply.json;
}

TEST(ModelRouteTables, ClassifiesByKeywordCountsAndTieBreaks) {
  const std::pair<const char*, TaskClass> cases[] = {
      {"", TaskClass::General},
      {"Tell me a joke", TaskClass::General},
      {"sort these and compare them", TaskClass::Classification},
      {"research and summarize", TaskClass::Research},
      {"summarize and review", TaskClass::BulkReading},
      {"audit the code quality; implement nothing", TaskClass::CodeReview},
      {"Implement and build", TaskClass::CodeGeneration},
      {"review review review", TaskClass::CodeReview},  // a keyword counts once; still beats no coding
      {"Write A parser", TaskClass::BulkReading},        // "write a" ties "parse"; bulk reading wins the tie
  };
  for (const auto& [prompt, expected] : cases) EXPECT_EQ(classify_task_keywords(prompt), expected) << prompt;
}

TEST(ModelRouteTables, NamesFamiliesAndDefaults) {
  const std::pair<const char*, const char*> families[] = {
      {"claude-3", "anthropic"}, {"opus-x", "anthropic"}, {"grok-haiku", "anthropic"},  // first rule wins
      {"grok-4", "xai"},         {"gemini-2.5-pro", "google"}, {"gpt-5", "openai"},
      {"o1-preview", "openai"},  {"deepseek-chat", "deepseek"}, {"Claude-3", "xai"},  // case-sensitive
      {"", "xai"}};
  for (const auto& [model, provider] : families) EXPECT_EQ(model_family(model), provider) << model;
  EXPECT_EQ(default_route_model("google"), "gemini-2.5-flash");
  EXPECT_EQ(default_route_model("mistral"), "grok-4-1-fast-reasoning");
}

TEST(ModelRouteKeys, ReadsEachProvidersSlot) {
  auto state = state::AppState::create();
  set_only_keys(*state, {{"google", ""}});
  EXPECT_TRUE(provider_has_key("google", *state));
  EXPECT_TRUE(provider_has_key("gemini", *state));
  EXPECT_FALSE(provider_has_key("xai", *state));
  EXPECT_FALSE(provider_has_key("mistral", *state));
  EXPECT_FALSE(provider_has_key("Google", *state));
}

}  // namespace
}  // namespace kestrune::commands::model_router
