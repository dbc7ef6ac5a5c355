// The built-in model catalogue and its three commands, called through the headless shell.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "commands/models/model_commands.h"
#include "app/dispatch.h"
#include "shell/headless_shell.h"

namespace kestrune::commands::models {
namespace {

std::unique_ptr<shell::HeadlessShell> make_shell() {
  shell::AppBuilder builder;
  builder.handler(app::invoke_handler);
  return std::move(*shell::HeadlessShell::build(std::move(builder), shell::ShellContext{}));
}

TEST(ModelCatalogue, KeepsItsInvariants) {
  auto rows = builtin_models();
  ASSERT_EQ(rows.size(), 58u);
  std::map<std::pair<std::string_view, ModelCategory>, int> defaults;
  std::set<std::pair<std::string_view, ModelCategory>> ids;
  std::set<ModelCategory> categories;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      EXPECT_LE(rows[i - 1].category, rows[i].category) << rows[i].id;  // grouped in category order
    }
    EXPECT_TRUE(ids.insert({rows[i].id, rows[i].category}).second) << "twice in one category: " << rows[i].id;
    categories.insert(rows[i].category);
    defaults[{rows[i].provider, rows[i].category}] += rows[i].is_default ? 1 : 0;
  }
  EXPECT_EQ(categories.size(), 14u);
  for (const auto& [key, count] : defaults) EXPECT_EQ(count, 1) << key.first << " " << category_name(key.second);
}

TEST(ModelCatalogue, ListsEveryRowInTableOrder) {
  auto shell = make_shell();
  auto reply = shell->invoke("get_all_models");
  ASSERT_TRUE(reply.ok) << reply.json;
  auto models = nlohmann::ordered_json::parse(reply.json);
  ASSERT_EQ(models.size(), 58u);
  EXPECT_EQ(models.front().dump(),
            R"({"id":"claude-opus-4-6","provider":"Anthropic","category":"text","isDefault":true,"envVar":"ANTHROPIC_API_KEY"})");
  EXPECT_EQ(models.back().dump(),
            R"({"id":"grok-2-public","provider":"xAI","category":"grok-voice","isDefault":true,"envVar":"XAI_API_KEY"})");
  std::map<std::string, std::vector<std::pair<std::string, bool>>> occurrences;
  for (const auto& model : models) {
    occurrences[model["id"]].emplace_back(model["category"], model["isDefault"].get<bool>());
    EXPECT_TRUE(model["isDefault"].is_boolean());
  }
  using Seen = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(occurrences["gemini-2.5-flash"], (Seen{{"text", true}, {"research", true}, {"structured", true}}));
  EXPECT_EQ(occurrences["grok-4-1-fast-non-reasoning"], (Seen{{"text", true}, {"search", true}, {"structured", true}}));
  EXPECT_EQ(occurrences["gemini-3-pro-image-preview"], (Seen{{"image", false}, {"image-edit", false}}));
  EXPECT_EQ(occurrences["gemini-2.5-flash-image"].size(), 2u);
  EXPECT_EQ(occurrences["gpt-image-1"].size(), 2u);
  EXPECT_EQ(occurrences["grok-imagine-image"].size(), 2u);
  for (const auto& model : models) {
    if (model["provider"] == "Google Vertex") {
      EXPECT_EQ(model["envVar"], "VERTEX_PROJECT_ID");
    } else if (model["provider"] == "Google GenAI") {
      EXPECT_EQ(model["envVar"], "GEMINI_API_KEY");
    }
  }
}

TEST(ModelCatalogue, ListsOneCategory) {
  auto shell = make_shell();
  struct Case {
    std::string category;
    std::size_t count;
  };
  for (const Case& c : {Case{"text", 21}, Case{"image", 13}, Case{"image-edit", 4}, Case{"grok-voice", 1}}) {
    auto reply = shell->invoke("get_models_for_category", {{"category", c.category}});
    ASSERT_TRUE(reply.ok) << reply.json;
    auto models = nlohmann::json::parse(reply.json);
    EXPECT_EQ(models.size(), c.count) << c.category;
    for (const auto& model : models) EXPECT_EQ(model["category"], c.category);
  }
  auto image = nlohmann::json::parse(shell->invoke("get_models_for_category", {{"category", "image"}}).json);
  EXPECT_EQ(image.front()["id"], "dall-e-3");
  EXPECT_EQ(image.back()["id"], "imagegeneration@006");
  int defaults = 0;
  for (const auto& model : image) defaults += model["isDefault"].get<bool>() ? 1 : 0;
  EXPECT_EQ(defaults, 5);
  auto voice = nlohmann::json::parse(shell->invoke("get_models_for_category", {{"category", "grok-voice"}}).json);
  EXPECT_EQ(voice.at(0)["id"], "grok-2-public");
}

TEST(ModelCatalogue, AnswersAProvidersDefault) {
  auto shell = make_shell();
  struct Case {
    std::string provider, category, answer;
  };
  const std::vector<Case> cases = {
      {"xAI", "search", R"("grok-4-1-fast-non-reasoning")"},
      {"xAI", "research", "null"},
      {"Anthropic", "video", "null"},
      {"OpenAI", "image", R"("gpt-image-1")"},
      {"Google", "image", R"("gemini-2.5-flash-image")"},
      {"Google GenAI", "image", R"("imagen-4.0-generate-001")"},
      {"openai", "image", "null"},
  };
  for (const auto& c : cases) {
    auto reply = shell->invoke("get_default_model", {{"provider", c.provider}, {"category", c.category}});
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, c.answer) << c.provider << " " << c.category;
  }
}

TEST(ModelCatalogue, RefusesUnknownCategories) {
  auto shell = make_shell();
  // The catalogue holds music, deep-research and gemini-live rows, but the queries take none of
  // those names: only get_all_models lists them.
  for (std::string category : {"Text", "image_edit", "", "text ", "music", "deep-research", "gemini-live"}) {
    auto listed = shell->invoke("get_models_for_category", {{"category", category}});
    EXPECT_FALSE(listed.ok);
    EXPECT_EQ(listed.json, nlohmann::json("Unknown category: " + category).dump());
    auto fallback = shell->invoke("get_default_model", {{"provider", "nobody"}, {"category", category}});
    EXPECT_EQ(fallback.json, nlohmann::json("Unknown category: " + category).dump());
  }
  auto missing = shell->invoke("get_models_for_category", nlohmann::json::object());
  EXPECT_FALSE(missing.ok);
}

}  // namespace
}  // namespace kestrune::commands::models
