#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "model_catalogue/catalogue.h"
#include "model_catalogue/retired_services.h"

namespace model_catalogue {
namespace {

constexpr Provider kProviders[] = {Provider::xai,       Provider::deepseek, Provider::openai,
                                   Provider::anthropic, Provider::gemini,   Provider::vertex};

bool is_day(std::string_view text) {
  return text.size() == 10 && text[4] == '-' && text[7] == '-' && text.find_first_not_of("0123456789-") == text.npos;
}

// Every table reads as facts with a source: unique ids, a page for each, a day or the mark of a
// model no longer listed for each that ends, and a replacement that exists and leads, however
// many steps it takes, to a model nobody has announced the end of.
TEST(ModelCatalogue, EveryTableHoldsSourcedFactsAndReplacementsThatLeadToAServedModel) {
  for (Provider provider : kProviders) {
    std::set<std::string_view> ids;
    for (const Model& model : models(provider)) {
      SCOPED_TRACE(std::string(model.id));
      EXPECT_TRUE(ids.insert(model.id).second) << "listed twice";
      EXPECT_EQ(model.provider, provider);
      EXPECT_FALSE(model.name.empty());
      EXPECT_TRUE(model.source.starts_with("https://"));
      EXPECT_TRUE(model.shutdown.empty() || model.shutdown == kNoLongerListed || is_day(model.shutdown));
      if (model.replacement.empty()) continue;
      EXPECT_FALSE(model.shutdown.empty()) << "a served model names a replacement";
      const Model* step = &model;
      for (int hops = 0; step != nullptr && !step->replacement.empty() && hops < 8; ++hops) {
        step = find(provider, step->replacement);
      }
      ASSERT_NE(step, nullptr) << "a replacement the table does not hold";
      EXPECT_TRUE(step->shutdown.empty()) << "the chain ends at " << step->id;
    }
  }
}

// Each role a provider fills names a model of its own table that serves that kind of work and is
// offered today.
TEST(ModelCatalogue, EveryPickIsAModelOfferedTodayThatDoesThatWork) {
  const std::string today = today_utc();
  const std::pair<Role, Use> roles[] = {
      {Role::chat, Use::text},           {Role::reasoning, Use::reasoning},   {Role::code, Use::code},
      {Role::fast, Use::text},           {Role::flagship, Use::text},         {Role::image, Use::image},
      {Role::image_edit, Use::image_edit}, {Role::video, Use::video},         {Role::music, Use::music},
      {Role::live_music, Use::live_music}, {Role::tts, Use::tts},             {Role::stt, Use::stt},
      {Role::embeddings, Use::embeddings}, {Role::search, Use::search},       {Role::deep_research, Use::deep_research},
      {Role::live_voice, Use::live_voice}, {Role::computer_use, Use::computer_use},
      {Role::structured, Use::structured},
  };
  for (Provider provider : kProviders) {
    for (auto [role, use] : roles) {
      const std::string_view id = pick(provider, role, today);
      if (id.empty()) continue;
      SCOPED_TRACE(std::string(id));
      const Model* model = find(provider, id);
      ASSERT_NE(model, nullptr);
      EXPECT_TRUE(serves(model->uses, use));
      EXPECT_TRUE(offered(*model, today));
    }
  }
  // The app's everyday defaults are always there.
  for (Provider provider : {Provider::xai, Provider::deepseek, Provider::openai, Provider::anthropic, Provider::gemini}) {
    EXPECT_FALSE(pick(provider, Role::chat, today).empty()) << provider_name(provider);
    EXPECT_FALSE(pick(provider, Role::reasoning, today).empty()) << provider_name(provider);
  }
}

TEST(ModelCatalogue, AStoredChoiceGoesOutAsWhatServesItOnTheDay) {
  struct Case {
    Provider provider;
    std::string_view id, day, sent;
  } const cases[] = {
      // The day before a shutdown the model is still sent; from that day its replacement is.
      {Provider::openai, "gpt-4o-mini", "2027-01-13", "gpt-4o-mini"},
      {Provider::openai, "gpt-4o-mini", "2027-01-14", "gpt-6-luna"},
      // A replacement that was itself retired is followed to the end.
      {Provider::openai, "dall-e-3", "2027-01-02", "gpt-image-2.6-flare"},
      {Provider::xai, "grok-imagine-image-pro", "2026-06-01", "grok-imagine-image-quality"},
      {Provider::xai, "grok-imagine-image-pro", "2026-11-02", "grok-imagine-image-2.0"},
      {Provider::xai, "grok-4-1-fast-reasoning", "2027-01-02", "grok-4.3"},
      // A model dropped from the provider's pages without a date counts as retired.
      {Provider::xai, "grok-2-image-1212", "2027-01-02", "grok-imagine-image"},
      // A file transcription model goes to the one that transcribes files, not to the live one.
      {Provider::openai, "gpt-4o-mini-transcribe", "2027-02-26", "gpt-transcribe"},
      // One that ends with nothing in its place is kept: the feature says the service is gone.
      {Provider::openai, "sora-2", "2027-01-02", "sora-2"},
      // Served models and ids the catalogue does not know (a user's own, a relay's) pass as they are.
      {Provider::xai, "grok-4.3", "2027-01-02", "grok-4.3"},
      {Provider::openai, "my-fine-tune", "2027-01-02", "my-fine-tune"},
      // Each provider's ids are its own.
      {Provider::anthropic, "gpt-4o-mini", "2027-02-01", "gpt-4o-mini"},
      // Google routes 2.5 Flash to 3.5 Flash-Lite (3.8 Flash replaces 2.5 Pro).
      {Provider::gemini, "gemini-2.5-flash", "2026-11-30", "gemini-2.5-flash"},
      {Provider::gemini, "gemini-2.5-flash", "2026-12-01", "gemini-3.5-flash-lite"},
      {Provider::gemini, "gemini-2.5-pro", "2026-12-01", "gemini-3.8-flash"},
      // DeepSeek answers V4 Pro with V4.1 Flash from 2026-09-14.
      {Provider::deepseek, "deepseek-v4-pro", "2026-09-13", "deepseek-v4-pro"},
      {Provider::deepseek, "deepseek-v4-pro", "2026-09-14", "deepseek-flash"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(current_id(c.provider, c.id, c.day), c.sent) << c.id << " on " << c.day;
  }
}

// Rows whose facts were read again from their providers' pages.
TEST(ModelCatalogue, RowsReadFromTheirProvidersPages) {
  const Model* opus = find(Provider::anthropic, "claude-opus-4-8");
  ASSERT_NE(opus, nullptr);
  EXPECT_EQ(opus->price.input_per_m, 5.00);
  EXPECT_EQ(opus->price.output_per_m, 25.00);
  // V4 Pro's name is answered by Flash: no role picks it, and Flash's price is what is billed.
  for (Role role : {Role::chat, Role::reasoning, Role::code, Role::fast, Role::flagship, Role::structured}) {
    EXPECT_EQ(pick(Provider::deepseek, role, "2027-01-02"), "deepseek-flash");
  }
  EXPECT_EQ(find(Provider::deepseek, "deepseek-flash")->price.input_per_m, 0.15);
  // Chat's Claude is the one chat has always started on, while Anthropic serves it.
  EXPECT_EQ(pick(Provider::anthropic, Role::chat, "2027-01-02"), "claude-sonnet-4-6");
}

TEST(ModelCatalogue, ListsOfferAModelWhoseEndIsAnnouncedOnlyWhileNothingReplacesIt) {
  auto ids = [](Provider provider, Use use, std::string_view day) {
    std::set<std::string_view> found;
    for (const Model* model : listed(provider, use, day)) found.insert(model->id);
    return found;
  };
  // gpt-4o-mini still answers until 2027-01-14, but its replacement is served, so it is not offered.
  EXPECT_FALSE(ids(Provider::openai, Use::text, "2027-01-02").contains("gpt-4o-mini"));
  EXPECT_TRUE(ids(Provider::openai, Use::text, "2027-01-02").contains("gpt-6-luna"));
  // The speech endpoint's models have no successor on it: offered until their last day.
  EXPECT_TRUE(ids(Provider::openai, Use::tts, "2027-01-05").contains("gpt-4o-mini-tts"));
  EXPECT_TRUE(ids(Provider::openai, Use::tts, "2027-01-06").empty());
  EXPECT_EQ(pick(Provider::openai, Role::tts, "2027-01-05"), "gpt-4o-mini-tts");
  EXPECT_EQ(pick(Provider::openai, Role::tts, "2027-01-06"), "");
  // The live transcription model runs in realtime sessions only: never offered to transcribe a file.
  for (std::string_view day : {"2027-01-02", "2027-02-26"}) {
    EXPECT_TRUE(ids(Provider::openai, Use::stt, day).contains("gpt-transcribe")) << day;
    EXPECT_FALSE(ids(Provider::openai, Use::stt, day).contains("gpt-live-transcribe")) << day;
  }
}

TEST(ModelCatalogue, AServiceShutDownIsSaidInWordsFromItsLastDay) {
  EXPECT_EQ(service_gone(Service::openai_speech, "2027-01-05"), std::nullopt);
  const auto speech = service_gone(Service::openai_speech, "2027-01-06");
  ASSERT_TRUE(speech.has_value());
  EXPECT_NE(speech->find("OpenAI's speech endpoint"), std::string::npos);
  EXPECT_NE(speech->find("2027-01-06"), std::string::npos);
  const auto videos = service_gone(Service::openai_videos, "2027-01-02");
  ASSERT_TRUE(videos.has_value());
  EXPECT_NE(videos->find("Videos API (Sora)"), std::string::npos);
}

TEST(ModelCatalogue, AnIdsFamilyNamesItsProvider) {
  EXPECT_EQ(provider_of("grok-4.3"), Provider::xai);
  EXPECT_EQ(provider_of("claude-sonnet-5-6"), Provider::anthropic);
  EXPECT_EQ(provider_of("gpt-6-luna"), Provider::openai);
  EXPECT_EQ(provider_of("o4-mini"), Provider::openai);
  EXPECT_EQ(provider_of("deepseek-flash"), Provider::deepseek);
  EXPECT_EQ(provider_of("gemini-2.5-flash"), Provider::gemini);
  EXPECT_EQ(provider_of("llama3:8b"), std::nullopt);
}

// Where Vertex AI is asked for a model when the user names no location: the global location for
// Gemini's third generation on (no region serves it), a region for the rest, the Live API's
// models among them.
TEST(ModelCatalogue, VertexModelsGoToALocationThatServesThem) {
  for (const char* global : {"gemini-3.8-flash", "gemini-3.5-flash-lite", "gemini-3.1-flash-lite-image",
                             "gemini-3-pro-preview", "gemini-4-pro", "gemini-10.2-flash"}) {
    EXPECT_EQ(vertex_location(global), "global") << global;
  }
  for (const char* regional : {"gemini-2.5-flash-image", "gemini-2.5-flash-tts", "gemini-3.8-live",
                               "gemini-live-2.5-flash-native-audio", "veo-3.1-generate-001", "lyria-002",
                               "gemini-pro-3", "gemini-3x-flash", "my-own-model"}) {
    EXPECT_EQ(vertex_location(regional), "us-central1") << regional;
  }
}

// A location the user sets is refused, before anything is sent, where Google's pages say it does
// not serve the model, in words naming the locations that do; elsewhere it is left to Vertex AI.
TEST(ModelCatalogue, VertexLocationsThatDoNotServeAModelAreNamed) {
  const struct {
    const char* model;
    const char* location;
    std::optional<std::string> refusal;
  } cases[] = {
      {"gemini-3.8-flash", "us-central1",
       "Vertex AI does not serve gemini-3.8-flash at the location \"us-central1\"; the locations that serve it: "
       "global, us, eu."},
      {"gemini-3.1-flash-lite-image", "europe-west4",
       "Vertex AI does not serve gemini-3.1-flash-lite-image at the location \"europe-west4\"; the locations that "
       "serve it: global, us, eu."},
      {"gemini-3.8-flash", "global", std::nullopt},
      {"gemini-3.8-flash", "us", std::nullopt},
      {"gemini-3.8-flash", "eu", std::nullopt},
      {"veo-3.1-generate-001", "global",
       "Vertex AI does not serve veo-3.1-generate-001 at the location \"global\"; the locations that serve it: its "
       "regions, such as us-central1."},
      {"lyria-002", "global",
       "Vertex AI does not serve lyria-002 at the location \"global\"; the locations that serve it: its regions, "
       "such as us-central1."},
      {"gemini-3.8-live", "global",
       "Vertex AI does not serve gemini-3.8-live at the location \"global\"; the locations that serve it: its "
       "regions, such as us-central1."},
      {"veo-3.1-generate-001", "europe-west4", std::nullopt},
      {"lyria-002", "us-central1", std::nullopt},
      {"gemini-3.8-live", "us-east4", std::nullopt},
      // What no page rules out is Vertex AI's to answer.
      {"gemini-2.5-flash-tts", "global", std::nullopt},
      {"gemini-2.5-flash-tts", "asia-northeast1", std::nullopt},
      {"veo-3.1-generate-001", "us", std::nullopt},
      {"my-own-model", "global", std::nullopt},
      {"gemini-pro-3", "us-central1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vertex_location_refusal(c.model, c.location), c.refusal) << c.model << " at " << c.location;
  }
  // The location a model goes to unasked is always one that serves it.
  for (const char* model : {"gemini-3.8-flash", "gemini-3.8-live", "veo-3.1-generate-001", "lyria-002",
                            "gemini-2.5-flash-tts", "my-own-model"}) {
    EXPECT_EQ(vertex_locations(model).front(), vertex_location(model)) << model;
    EXPECT_EQ(vertex_location_refusal(model, vertex_location(model)), std::nullopt) << model;
  }
}

}  // namespace
}  // namespace model_catalogue
