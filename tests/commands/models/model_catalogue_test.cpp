// The model catalogue listing and its three commands, called through the headless shell, and the
// features' models the page reads.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/dispatch.h"
#include "commands/models/current_model.h"
#include "commands/models/feature_models.h"
#include "commands/models/model_commands.h"
#include "model_catalogue/catalogue.h"
#include "shell/headless_shell.h"

namespace kestrune::commands::models {
namespace {

namespace mc = model_catalogue;

std::unique_ptr<shell::HeadlessShell> make_shell() {
  shell::AppBuilder builder;
  builder.handler(app::invoke_handler);
  return std::move(*shell::HeadlessShell::build(std::move(builder), shell::ShellContext{}));
}

// The listing's provider names and the catalogue's tables behind them.
mc::Provider catalogue_of(std::string_view provider) {
  if (provider == "Anthropic") return mc::Provider::anthropic;
  if (provider == "DeepSeek") return mc::Provider::deepseek;
  if (provider == "OpenAI") return mc::Provider::openai;
  if (provider == "xAI") return mc::Provider::xai;
  if (provider == "Google Vertex") return mc::Provider::vertex;
  return mc::Provider::gemini;  // "Google", "Google GenAI"
}

// The catalogue's entry behind a row: Lyria RealTime, listed beside Vertex's Lyria 2, streams from
// the Gemini API.
const mc::Model* entry_of(const BuiltinModel& row) {
  const mc::Model* model = mc::find(catalogue_of(row.provider), row.id);
  return model != nullptr || row.provider != "Google Vertex" ? model : mc::find(mc::Provider::gemini, row.id);
}

// The categories that keep the rows they have always had.
bool keeps_its_rows(ModelCategory category) {
  switch (category) {
    case ModelCategory::text:
    case ModelCategory::image:
    case ModelCategory::image_edit:
    case ModelCategory::music:
    case ModelCategory::tts:
    case ModelCategory::stt:
    case ModelCategory::search:
    case ModelCategory::research:
    case ModelCategory::structured: return true;
    default: return false;
  }
}

// Days either side of the shutdowns that change the listing: OpenAI's speech endpoint
// (2027-01-06), GPT-4.1 (2027-01-14), Whisper (2027-02-26), and a day long after.
constexpr std::string_view kDays[] = {"2027-01-02", "2027-01-06", "2027-01-14", "2027-03-01", "2030-06-01"};

TEST(ModelCatalogue, OffersOnlyServedModelsWithOneDefaultPerProviderAndCategory) {
  for (std::string_view day : kDays) {
    const auto rows = builtin_models_on(day);
    ASSERT_FALSE(rows.empty()) << day;
    std::map<std::pair<std::string_view, ModelCategory>, int> defaults;
    std::set<std::pair<std::string_view, ModelCategory>> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const BuiltinModel& row = rows[i];
      if (i > 0) {
        EXPECT_LE(rows[i - 1].category, row.category) << row.id;  // grouped in category order
      }
      EXPECT_TRUE(ids.insert({row.id, row.category}).second) << "twice in one category: " << row.id;
      const mc::Model* model = entry_of(row);
      ASSERT_NE(model, nullptr) << row.provider << " " << row.id;
      // A row kept from the listing's own stays until its model's last day.
      if (keeps_its_rows(row.category)) {
        EXPECT_NE(mc::state(*model, day), mc::State::retired) << day << ": " << row.id << " is retired";
      } else {
        EXPECT_TRUE(mc::offered(*model, day)) << day << ": " << row.id << " is no longer offered";
      }
      // Imagen on the Gemini API is shut down, so its provider has no row left.
      EXPECT_NE(row.provider, "Google GenAI") << row.id;
      defaults[{row.provider, row.category}] += row.is_default ? 1 : 0;
    }
    for (const auto& [key, count] : defaults) {
      EXPECT_EQ(count, 1) << day << ": " << key.first << " " << category_name(key.second);
    }
  }
}

TEST(ModelCatalogue, FollowsTheDayItIsAskedOn) {
  const auto openai_tts = [](std::string_view day) {
    std::vector<std::string_view> found;
    for (const auto& row : builtin_models_on(day)) {
      if (row.provider == "OpenAI" && row.category == ModelCategory::tts) found.push_back(row.id);
    }
    return found;
  };
  // The speech endpoint takes its models until its last day and none after it.
  EXPECT_EQ(openai_tts("2027-01-05"), std::vector<std::string_view>{"gpt-4o-mini-tts"});
  EXPECT_TRUE(openai_tts("2027-01-06").empty());
  // Fixed for the life of the process: asked twice, the same rows.
  EXPECT_EQ(builtin_models().data(), builtin_models().data());
}

TEST(ModelCatalogue, ListsEveryRowInCategoryOrder) {
  auto shell = make_shell();
  auto reply = shell->invoke("get_all_models");
  ASSERT_TRUE(reply.ok) << reply.json;
  auto models = nlohmann::ordered_json::parse(reply.json);
  ASSERT_EQ(models.size(), builtin_models().size());
  // The first row is Anthropic's first text model, its default, in the form the page reads.
  nlohmann::ordered_json first = {{"id", "claude-opus-4-6"},
                                  {"provider", "Anthropic"},
                                  {"category", "text"},
                                  {"isDefault", true},
                                  {"envVar", "ANTHROPIC_API_KEY"}};
  EXPECT_EQ(models.front().dump(), first.dump());
  EXPECT_EQ(models.back()["category"], "grok-voice");
  EXPECT_EQ(models.back()["id"], mc::pick(mc::Provider::xai, mc::Role::live_voice));
  const std::map<std::string, std::string> variables = {
      {"Anthropic", "ANTHROPIC_API_KEY"}, {"DeepSeek", "DEEPSEEK_API_KEY"},    {"Google", "GEMINI_API_KEY"},
      {"Google Vertex", "GCP_PROJECT_ID"}, {"OpenAI", "OPENAI_API_KEY"}, {"xAI", "XAI_API_KEY"}};
  for (const auto& model : models) {
    EXPECT_TRUE(model["isDefault"].is_boolean());
    // Each row names what its road reads: the Vertex roads the project, Lyria RealTime (on the
    // Gemini API) the Gemini key.
    const std::string variable =
        model["id"] == "lyria-realtime-exp" ? "GEMINI_API_KEY" : variables.at(model["provider"]);
    EXPECT_EQ(model["envVar"], variable) << model.dump();
  }
}

TEST(ModelCatalogue, ListsOneCategoryAsTheCatalogueOffersIt) {
  auto shell = make_shell();
  struct Case {
    std::string category, provider;
    mc::Provider catalogue;
    mc::Use use;
    mc::Role role;
  };
  const std::vector<Case> cases = {
      {"video", "Google", mc::Provider::gemini, mc::Use::video, mc::Role::video},
      {"embeddings", "Google", mc::Provider::gemini, mc::Use::embeddings, mc::Role::embeddings},
      {"grok-voice", "xAI", mc::Provider::xai, mc::Use::live_voice, mc::Role::live_voice},
  };
  for (const Case& c : cases) {
    auto reply = shell->invoke("get_models_for_category", {{"category", c.category}});
    ASSERT_TRUE(reply.ok) << reply.json;
    std::vector<std::string> ids;
    std::string chosen;
    for (const auto& model : nlohmann::json::parse(reply.json)) {
      EXPECT_EQ(model["category"], c.category);
      if (model["provider"] != c.provider) continue;
      ids.push_back(model["id"]);
      if (model["isDefault"].get<bool>()) chosen = model["id"];
    }
    std::vector<std::string> expected;
    for (const mc::Model* model : mc::listed(c.catalogue, c.use)) expected.emplace_back(model->id);
    EXPECT_EQ(ids, expected) << c.category << " " << c.provider;
    EXPECT_EQ(chosen, mc::pick(c.catalogue, c.role)) << c.category << " " << c.provider;
  }
}

// The rows the listing has always had, each retired one as the replacement its provider names and
// listed once where two share it, on a day and after the next shutdowns: GPT-4.1 mini
// (2027-01-14), OpenAI's speech endpoint (2027-01-06), Whisper (2027-02-26).
TEST(ModelCatalogue, KeepsTheRowsItHasAlwaysHadWhileTheirModelsAreServed) {
  const auto listing = [](std::string_view day) {
    std::map<std::string, std::vector<std::string>> found;  // "category provider" → ids, "*" after the default
    for (const BuiltinModel& row : builtin_models_on(day)) {
      if (!keeps_its_rows(row.category)) continue;
      found[std::string(category_name(row.category)) + " " + std::string(row.provider)].push_back(
          std::string(row.id) + (row.is_default ? "*" : ""));
    }
    return found;
  };
  using Rows = std::map<std::string, std::vector<std::string>>;
  const Rows today = {
      {"text Anthropic", {"claude-opus-4-6*", "claude-sonnet-5-5", "claude-haiku-4-5-20251001"}},
      {"text DeepSeek", {"deepseek-flash*"}},
      {"text Google", {"gemini-4-neon", "gemini-3.8-flash", "gemini-3.5-flash-lite*"}},
      {"text xAI", {"grok-4.3*"}},
      {"text OpenAI", {"gpt-5.2*", "gpt-5.1", "gpt-6.2-sol", "gpt-6.1-terra", "gpt-6-luna"}},
      // Every OpenAI image row's chain ends at GPT Image 2.6 Flare; Grok Imagine Image Pro's at
      // Grok Imagine Image 2.0. Imagen on the Gemini API is gone, its place taken by a Gemini
      // model the Google rows list.
      {"image OpenAI", {"gpt-image-2.6-flare*"}},
      {"image xAI", {"grok-imagine-image*", "grok-imagine-image-2.0"}},
      {"image Google", {"gemini-nano-banana-2.1*", "gemini-3-pro-image"}},
      {"image Google Vertex", {"gemini-3.1-flash-lite-image*"}},
      {"image-edit Google", {"gemini-nano-banana-2.1*", "gemini-3-pro-image"}},
      {"image-edit OpenAI", {"gpt-image-2.6-flare*"}},
      {"image-edit xAI", {"grok-imagine-image*"}},
      {"music Google Vertex", {"lyria-002*", "lyria-realtime-exp"}},
      {"tts OpenAI", {"gpt-4o-mini-tts*"}},
      {"tts Google", {"gemini-3.8-flash-lite-tts*"}},
      {"stt OpenAI", {"whisper-1*"}},
      {"search xAI", {"grok-4.3*"}},
      {"research Google", {"gemini-3.5-flash-lite*"}},
      {"structured xAI", {"grok-4.3*"}},
      {"structured Google", {"gemini-3.5-flash-lite*"}},
      {"structured OpenAI", {"gpt-4.1-mini*"}},
  };
  EXPECT_EQ(listing("2027-01-02"), today);
  Rows later = today;
  later.erase("tts OpenAI");
  later["stt OpenAI"] = {"gpt-transcribe*"};
  later["structured OpenAI"] = {"gpt-6-luna*"};
  EXPECT_EQ(listing("2027-03-01"), later);
}

TEST(ModelCatalogue, AnswersAProvidersDefault) {
  auto shell = make_shell();
  const auto quoted = [](std::string_view id) { return nlohmann::json(id).dump(); };
  struct Case {
    std::string provider, category, answer;
  };
  const std::vector<Case> cases = {
      {"xAI", "search", quoted("grok-4.3")},
      {"Anthropic", "text", quoted("claude-opus-4-6")},
      {"OpenAI", "image", quoted(mc::pick(mc::Provider::openai, mc::Role::image))},
      {"Google", "image", quoted(mc::pick(mc::Provider::gemini, mc::Role::image))},
      {"Google", "embeddings", quoted(mc::pick(mc::Provider::gemini, mc::Role::embeddings))},
      {"Google GenAI", "image", "null"},  // Imagen on the Gemini API is shut down
      {"xAI", "research", "null"},
      {"Anthropic", "video", "null"},
      {"openai", "image", "null"},  // provider names are compared byte for byte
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

TEST(FeatureModels, GiveEachFeatureItsProvidersPickForItsRole) {
  auto shell = make_shell();
  auto reply = shell->invoke("get_feature_models");
  ASSERT_TRUE(reply.ok) << reply.json;
  const auto rows = nlohmann::json::parse(reply.json);
  ASSERT_EQ(rows.size(), feature_table().size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FeatureModel& row = feature_table()[i];
    EXPECT_EQ(rows[i]["feature"], row.name);
    EXPECT_EQ(rows[i]["provider"], row.provider);
    EXPECT_EQ(rows[i]["model"], row_model(row, mc::today_utc())) << row.name << " " << row.provider;
    EXPECT_EQ(feature_model(row.feature, row.provider), rows[i]["model"]);
  }
  // A feature asked without a provider answers for its first row; a provider it has no row for, nothing.
  EXPECT_EQ(feature_model(Feature::scan), feature_model(Feature::scan, "xai"));
  EXPECT_EQ(feature_model(Feature::agent, "anthropic"), "");
  // The research pipeline's Claude searches on the model it always has, while Anthropic serves it.
  EXPECT_EQ(feature_model(Feature::research_search, "anthropic", "2027-01-02"), "claude-haiku-4-5-20251001");
  EXPECT_EQ(feature_model(Feature::scan, "anthropic", "2027-01-02"),
            mc::pick(mc::Provider::anthropic, mc::Role::fast, "2027-01-02"));
}

TEST(CurrentModel, SendsAndShowsTheReplacementOfARetiredChoice) {
  struct Case {
    std::string_view stored, provider;
    mc::Provider catalogue;
  };
  // Each stored id was retired before the day asked; the answer is the replacement its provider names.
  const Case cases[] = {
      {"grok-4-1-fast-reasoning", "xai", mc::Provider::xai},
      {"grok-4-1-fast-reasoning", "", mc::Provider::xai},
      {"claude-sonnet-4-20250514", "anthropic", mc::Provider::anthropic},
      {"claude-sonnet-4-5-20250929", "claude", mc::Provider::anthropic},
      {"deepseek-chat", "deepseek", mc::Provider::deepseek},
      {"gpt-5", "openai", mc::Provider::openai},
      {"gemini-2.5-flash", "gemini", mc::Provider::gemini},
      {"gemini-2.5-flash", "vertex", mc::Provider::vertex},
      {"imagen-4.0-generate-001", "vertex", mc::Provider::vertex},
      {"imagen-4.0-generate-001", "gemini", mc::Provider::gemini},
  };
  for (const Case& c : cases) {
    const std::string shown = current_model(c.stored, c.provider, "2027-01-02");
    EXPECT_NE(shown, c.stored);
    EXPECT_EQ(shown, mc::current_id(c.catalogue, c.stored, "2027-01-02")) << c.stored << " " << c.provider;
    const mc::Model* model = mc::find(c.catalogue, shown);
    ASSERT_NE(model, nullptr) << shown;
    EXPECT_EQ(mc::state(*model, "2027-01-02"), mc::State::served) << shown;
  }
  // Vertex names a replacement of its own for Imagen.
  EXPECT_NE(current_model("imagen-4.0-generate-001", "vertex", "2027-01-02"),
            current_model("imagen-4.0-generate-001", "gemini", "2027-01-02"));
  // A served id, one still in its last days, and ids the catalogue does not know go out as they are.
  for (std::string_view kept : {"grok-4.3", "gpt-4.1", "my-own-model", "anthropic/claude-x", ""}) {
    EXPECT_EQ(current_model(kept, "", "2027-01-02"), kept);
  }
  std::optional<std::string> absent, retired = "deepseek-chat";
  make_current(absent);
  make_current(retired);
  EXPECT_EQ(absent, std::nullopt);
  EXPECT_EQ(retired, mc::current_id(mc::Provider::deepseek, "deepseek-chat"));
}

}  // namespace
}  // namespace kestrune::commands::models
