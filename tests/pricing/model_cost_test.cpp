// The built-in model registry, how a model identifier finds its row, and the rates that
// compute_model_cost gives.

#include "pricing/model_cost.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "pricing/model_registry.h"

namespace kestrune::pricing {
namespace {

// Row number (1-based, document order) of the row `model` finds, or 0 for none.
std::size_t row_of(std::string_view model) {
  const ModelEntry* entry = find_model_entry(model);
  return entry ? static_cast<std::size_t>(entry - model_registry().models.data()) + 1 : 0;
}

TEST(ModelRegistry, BuiltInDocumentParsesWithAllRowsInOrder) {
  const auto& rows = model_registry().models;
  ASSERT_EQ(rows.size(), 107u);
  EXPECT_EQ(rows.front().api_model_id, "grok-4-1-fast-reasoning");
  EXPECT_EQ(rows[59].api_model_id, "gpt-4o");
  EXPECT_EQ(rows[59].category, "Structured");
  EXPECT_FALSE(rows[59].input_per_m);
  EXPECT_EQ(rows.back().api_model_id, "vertex-rag-retrieve");
  EXPECT_EQ(rows.back().internal_id, "vertex_rag");

  // The notes keys sit beside "models" and are not part of any row.
  const auto document = nlohmann::json::parse(builtin_registry_text());
  EXPECT_TRUE(document.contains("_generated"));
  EXPECT_TRUE(document.contains("_generated_at"));

  const std::set<std::string> categories = {"Text", "Structured", "Image", "Image Edit", "Video", "TTS", "STT",
                                            "Realtime", "Audio", "Embedding", "Music", "Vision", "RAG"};
  for (const auto& row : rows) {
    ASSERT_TRUE(row.category) << row.api_model_id;
    EXPECT_TRUE(categories.contains(*row.category)) << row.api_model_id << ": " << *row.category;
    EXPECT_EQ(row.api_model_id, lower_case(row.api_model_id)) << "matching lower-cases the query only once";
  }
}

TEST(ModelRegistryDeathTest, DocumentThatDoesNotParseStopsTheProgram) {
  EXPECT_EXIT(registry_or_stop(R"({"models": [{"provider": "xAI"}]})"), ::testing::ExitedWithCode(101),
              "model_registry.json is invalid");
  EXPECT_EXIT(registry_or_stop("{"), ::testing::ExitedWithCode(101), "model_registry.json is invalid");
}

TEST(ModelRegistry, ReadsOnlyTheModelsOfADocument) {
  const auto file = registry_or_stop(
      R"({"_generated": "note", "models": [{"provider": "P", "category": "Text", "internal_id": null,
          "api_model_id": "m", "display_name": "M", "context_window": 1000, "input_per_m": 1,
          "output_per_m": 2, "cached_per_m": null, "per_unit_price": null, "price_unit": null,
          "rpm": 60, "margin": 0.1, "route": "direct", "notes": null}]})");
  ASSERT_EQ(file.models.size(), 1u);
  EXPECT_EQ(file.models[0].output_per_m, 2.0);
  EXPECT_FALSE(file.models[0].cached_per_m);
}

TEST(ModelRegistry, FindsTheRowOfAnIdentifier) {
  struct Case {
    std::string_view model;
    std::size_t row;
  };
  const Case cases[] = {
      {"grok-4-1-fast-reasoning", 1},     // exact: the earlier of the two rows with this id
      {"gpt-image-1", 34},                // exact, before the "Image Edit" row 37
      {"GPT-5.4", 16},                    // case is ignored
      {"xai_grok_41_reasoning", 14},      // by internal id
      {"Claude_Sonnet", 90},              // by internal id, case ignored
      {"gpt-4o-mini", 60},                // contains the id "gpt-4o"
      {"gpt-4o-mini-tts-2025", 42},       // the longest contained id wins over "gpt-4o"
      {"gpt-5.2+gpt-5.4", 16},            // contained ids of one length: the earlier row
      {"claude-sonnet-4-5", 90},          // contained in one id
      {"gemini-3-pro", 64},               // the shortest id that contains it
      {"grok-4-1-fast", 1},               // shortest ids of one length: the earlier row
      {"grok-4", 1},
      {"", 23},                           // every id contains it; "gpt-5" is the first shortest
      {"llama-3-70b", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(row_of(c.model), c.row) << c.model;
}

TEST(ModelRegistry, LowerCasesByTheFullUnicodeMapping) {
  EXPECT_EQ(lower_case("GPT-5.4"), "gpt-5.4");
  EXPECT_EQ(lower_case("\u212A"), "k");               // KELVIN SIGN
  EXPECT_EQ(lower_case("\u0130"), "i\u0307");         // capital I with dot: i and a combining dot
  EXPECT_EQ(lower_case("\u039F\u03A3"), "\u03BF\u03C2");  // final sigma
  EXPECT_EQ(lower_case(std::string_view("A\xFF" "B", 3)), std::string_view("a\xFF" "b", 3));
  EXPECT_EQ(lower_case(""), "");
}

// Rates in the record's order: input, output, reasoning, cached, image, video second, voice
// second, search.
struct Rates {
  double input = 0, output = 0, reasoning = 0, cached = 0, image = 0, video = 0, voice = 0, search = 0;
};

Rates xai(Rates r) {
  r.image = 0.07;
  r.video = 0.05;
  r.voice = 0.00083;
  r.search = 0.005;
  return r;
}
Rates tokens(double input, double output, double reasoning, double cached) {
  return {input, output, reasoning, cached};
}
Rates image(double rate) { return {.image = rate}; }
Rates video(double rate) { return {.video = rate}; }
Rates voice(double rate) { return {.voice = rate}; }
Rates search(Rates r) {
  r.search = 0.005;
  return r;
}

void expect_rates(std::string_view model, const Rates& want) {
  const ModelPricing got = compute_model_cost(model);
  SCOPED_TRACE("model \"" + std::string(model) + "\"");
  EXPECT_DOUBLE_EQ(got.input_per_m, want.input);
  EXPECT_DOUBLE_EQ(got.output_per_m, want.output);
  EXPECT_DOUBLE_EQ(got.reasoning_per_m, want.reasoning);
  EXPECT_DOUBLE_EQ(got.cached_per_m, want.cached);
  EXPECT_DOUBLE_EQ(got.per_image, want.image);
  EXPECT_DOUBLE_EQ(got.per_video_second, want.video);
  EXPECT_DOUBLE_EQ(got.per_voice_second, want.voice);
  EXPECT_DOUBLE_EQ(got.per_search, want.search);
}

TEST(ComputeModelCost, PricesTextAndStructuredRowsFromTheRegistry) {
  const std::pair<std::string_view, Rates> cases[] = {
      {"claude-sonnet-4-6", tokens(3, 15, 15, 0.3)},
      {"GPT-5.4", tokens(2.5, 15, 15, 0.25)},
      {"claude-sonnet-4-5", tokens(3, 15, 15, 0.3)},
      {"claude_opus", tokens(5, 25, 25, 0.5)},             // internal id
      {"deepseek-reasoner", tokens(0.28, 0.42, 0.42, 0.028)},
      {"gpt-5.4-pro", tokens(30, 180, 180, 3)},            // no cached price: a tenth of input
      {"glm-5", tokens(1, 3.2, 3.2, 0.1)},
      {"", tokens(1.25, 10, 10, 0.125)},
      // Text row 1 comes before the Structured row 14 with the same id.
      {"grok-4-1-fast-reasoning", xai(tokens(0.2, 0.5, 0.5, 0.05))},
      {"gemini-2.5-flash", tokens(0.3, 2.5, 2.5, 0.03)},   // Text row 62 before Structured row 84
      {"grok-4", xai(tokens(0.2, 0.5, 0.5, 0.05))},
      {"grok-code-fast-1", xai(tokens(0.2, 1.5, 1.5, 0.02))},
      {"grok-4.20-multi-agent", xai(tokens(2, 6, 6, 0.2))},
      // Structured rows carry no prices: the default token rates, extras only for xAI.
      {"xai_grok_41_fast", xai(tokens(0.2, 0.5, 0.5, 0.02))},
      {"gpt-4o", tokens(0.2, 0.5, 0.5, 0.02)},
      {"gpt-4o-mini", tokens(0.2, 0.5, 0.5, 0.02)},
      {"gemini_structured", tokens(0.2, 0.5, 0.5, 0.02)},
  };
  for (const auto& [model, rates] : cases) expect_rates(model, rates);
}

TEST(ComputeModelCost, PricesEverythingElseByTheRulesInOrder) {
  const std::pair<std::string_view, Rates> cases[] = {
      // Rows of other categories are found but the rules decide.
      {"grok-imagine-video", video(0.0625)},
      {"grok-imagine-image-pro", image(0.0875)},
      // The rules read the identifier as given, not the id of the row it found.
      {"xai_imagine_pro", xai(tokens(0.2, 0.5, 0.5, 0.02))},
      {"grok-imagine-image", image(0.025)},
      {"grok-2-image", image(0.0875)},
      {"aurora", image(0.0875)},
      {"gpt-image-1-mini", image(0.065)},
      {"gpt-image-1.5", image(0.25)},
      {"gpt-image-1", image(0.3125)},
      {"dall-e-3", image(0.15)},
      {"DALL-E-2", image(0.025)},
      {"dall-e-3-hd", xai(tokens(0.2, 0.5, 0.5, 0.02))},  // not "dall-e-3": the default
      {"imagen-4.0-ultra-generate-001", image(0.075)},
      {"imagen-4.0-fast-generate-001", image(0.025)},
      {"imagen-4.0-generate-001", image(0.05)},
      {"imagegeneration@006", image(0.05)},
      {"o3-deep-research", search(tokens(2, 8, 8, 0))},
      {"o4-mini-deep-research", search(tokens(2, 8, 8, 0))},
      {"deep-research-pro", search(tokens(2.5, 15, 0, 0))},
      {"o1-deep-research", tokens(15, 60, 60, 7.5)},     // neither o3 nor o4: later rules
      {"computer-use-preview", tokens(0.3, 2.5, 0, 0.03)},
      {"gemini-3-pro-image-preview", image(0.05)},
      {"gemini-2.5-flash-image", image(0.02)},
      {"sora-2-pro", video(0.625)},
      {"sora-2", video(0.125)},
      {"veo-3.1-fast-generate-preview", video(0.1875)},
      {"veo-3.1-generate-001", video(0.5)},
      {"veo-2", video(0.5)},
      {"lyria-002", video(0.0025)},
      {"gpt-4o-mini-tts", voice(0.000225)},
      {"openai_tts", voice(0.000225)},
      {"gemini-2.5-flash-preview-tts", voice(0.00025)},
      {"whisper-1", voice(0.0001)},
      {"gpt-realtime", tokens(1.25, 10, 0, 0)},
      {"Claude-Opus-4-1", tokens(5, 25, 0, 0.5)},
      {"claude-sonnet-3-7", tokens(3, 15, 0, 0.3)},
      {"claude_haiku", tokens(1, 5, 0, 0.1)},
      {"deepseek-coder", tokens(0.28, 0.42, 0, 0.028)},
      {"deepseek_ocr", tokens(0.28, 0.42, 0, 0.028)},     // a "Vision" row
      {"DEEPSEE\u212A-V4", tokens(0.28, 0.42, 0, 0.028)},  // KELVIN SIGN lower-cases to k
      {"gemini-3.5-pro", tokens(4, 18, 0, 0.4)},
      {"gemini-3.5-flash", tokens(0.5, 3, 0, 0.05)},
      {"gemini-2.0-flash", tokens(0.1, 0.4, 0, 0.01)},
      {"gemini-1.5-pro", tokens(0.3, 2.5, 0, 0)},
      {"o1", tokens(15, 60, 60, 7.5)},
      {"o1-preview", tokens(15, 60, 60, 7.5)},
      {"o3", tokens(2, 8, 8, 0.5)},
      {"o3-2025-04-16", tokens(2, 8, 8, 0.5)},
      {"o3-mini", tokens(1.1, 4.4, 4.4, 0.275)},
      {"o4-mini", tokens(1.1, 4.4, 4.4, 0.275)},
      {"gpt-4.1-mini", tokens(0.15, 0.6, 0, 0.075)},
      {"gpt-4.1", tokens(2.5, 10, 0, 1.25)},
      {"gpt-3.5-turbo", tokens(1.25, 10, 0, 0)},
      {"grok-4.20-0309-multi-agent", xai(tokens(2, 6, 0, 0.2))},
      {"grok-4.20-0309", xai(tokens(2, 6, 6, 0.2))},
      {"my-reasoning-model", xai(tokens(0.2, 0.5, 0.5, 0.02))},
      {"grok-5", xai(tokens(0.2, 0.5, 0, 0.02))},
      {"text-embedding-3-small", xai(tokens(0.2, 0.5, 0.5, 0.02))},  // an "Embedding" row
      {"llama-3-70b", xai(tokens(0.2, 0.5, 0.5, 0.02))},
  };
  for (const auto& [model, rates] : cases) expect_rates(model, rates);
}

}  // namespace
}  // namespace kestrune::pricing
