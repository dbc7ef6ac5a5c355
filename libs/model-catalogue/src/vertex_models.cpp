// Google's models on Vertex AI. Prices are US dollars per million tokens unless a unit is given.
//   Model versions and retirements: https://cloud.google.com/vertex-ai/generative-ai/docs/learn/model-versions
//   Prices: https://cloud.google.com/vertex-ai/generative-ai/pricing

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tables.h"

namespace model_catalogue::detail {
// Named, not anonymous: the unity build puts every table in one translation unit.
namespace vertex_rows {

constexpr Provider P = Provider::vertex;
constexpr std::string_view kVersions = "https://cloud.google.com/vertex-ai/generative-ai/docs/learn/model-versions";
constexpr std::string_view kDeprecations = "https://cloud.google.com/vertex-ai/generative-ai/docs/deprecations";
constexpr std::string_view kImagenShutdown = "https://firebase.google.com/docs/ai-logic/imagen-models-migration";

constexpr std::string_view gemini_3_8_flash = "gemini-3.8-flash";
constexpr std::string_view gemini_3_5_flash_lite = "gemini-3.5-flash-lite";
constexpr std::string_view gemini_3_1_flash_lite_image = "gemini-3.1-flash-lite-image";
constexpr std::string_view veo_3_1 = "veo-3.1-generate-001";
constexpr std::string_view veo_3_1_fast = "veo-3.1-fast-generate-001";
constexpr std::string_view lyria_002 = "lyria-002";
constexpr std::string_view gemini_2_5_flash_tts = "gemini-2.5-flash-tts";
constexpr std::string_view gemini_2_5_pro_tts = "gemini-2.5-pro-tts";
constexpr std::string_view gemini_3_8_live = "gemini-3.8-live";

constexpr Use kText = Use::text | Use::reasoning | Use::code | Use::structured | Use::search;
constexpr Use kImage = Use::image | Use::image_edit;

constexpr auto kTable = std::to_array<Model>({
    served(P, gemini_3_8_flash, "Gemini 3.8 Flash", kText,
           {.input_per_m = 1.50, .output_per_m = 7.50, .cached_input_per_m = 0.15}, 1'048'576,
           "https://docs.cloud.google.com/gemini-enterprise-agent-platform/models/guides/gemini-3-8-flash"),
    served(P, gemini_3_5_flash_lite, "Gemini 3.5 Flash-Lite", kText,
           {.input_per_m = 0.30, .output_per_m = 2.50, .cached_input_per_m = 0.03}, 1'048'576, kVersions),
    served(P, gemini_3_1_flash_lite_image, "Gemini 3.1 Flash-Lite Image", kImage, {}, 0, kVersions),
    served(P, veo_3_1, "Veo 3.1", Use::video, {.per_unit = 0.40, .unit = "second"}, 0, kVersions),
    served(P, veo_3_1_fast, "Veo 3.1 Fast", Use::video, {}, 0, kVersions),
    served(P, lyria_002, "Lyria 2", Use::music, {}, 0,
           "https://cloud.google.com/vertex-ai/generative-ai/docs/model-reference/lyria-music-generation"),
    served(P, gemini_2_5_flash_tts, "Gemini 2.5 Flash TTS", Use::tts, {}, 0,
           "https://docs.cloud.google.com/gemini-enterprise-agent-platform/models/text-to-speech/migration-guide"),
    served(P, gemini_2_5_pro_tts, "Gemini 2.5 Pro TTS", Use::tts, {}, 0,
           "https://docs.cloud.google.com/gemini-enterprise-agent-platform/models/text-to-speech/migration-guide"),
    served(P, gemini_3_8_live, "Gemini 3.8 Live", Use::live_voice, {}, 0, kVersions),

    ending(P, "gemini-2.5-pro", "Gemini 2.5 Pro", kText, "2026-10-20", gemini_3_8_flash, kVersions),
    ending(P, "gemini-2.5-flash", "Gemini 2.5 Flash", kText, "2026-10-20", gemini_3_8_flash, kVersions),
    ending(P, "gemini-2.5-flash-lite", "Gemini 2.5 Flash-Lite", kText, "2026-10-20", gemini_3_5_flash_lite, kVersions),
    ending(P, "gemini-2.5-flash-image", "Gemini 2.5 Flash Image", kImage, "2027-03-15", gemini_3_1_flash_lite_image,
           kVersions),
    // Imagen on Vertex AI was shut down on 2026-08-17, Gemini image models named in its place.
    ending(P, "imagegeneration@006", "Imagen 2", Use::image, "2025-09-24", gemini_3_1_flash_lite_image, kDeprecations),
    ending(P, "imagen-4.0-generate-001", "Imagen 4", Use::image, "2026-08-17", gemini_3_1_flash_lite_image,
           kImagenShutdown),
    ending(P, "veo-2.0-generate-001", "Veo 2", Use::video, "2026-06-30", veo_3_1,
           "https://docs.cloud.google.com/vertex-ai/generative-ai/docs/models/veo/2-0-generate"),
    ending(P, "veo-3.0-generate-001", "Veo 3", Use::video, "2026-06-30", veo_3_1, kVersions),
    ending(P, "veo-3.0-fast-generate-001", "Veo 3 Fast", Use::video, "2026-06-30", veo_3_1_fast, kVersions),
    ending(P, "gemini-live-2.5-flash-native-audio", "Gemini 2.5 Flash Live", Use::live_voice, "2027-03-31",
           gemini_3_8_live, kVersions),
});

constexpr auto kPicks = std::to_array<Pick>({
    {Role::chat, gemini_3_8_flash},
    {Role::reasoning, gemini_3_8_flash},
    {Role::code, gemini_3_8_flash},
    {Role::structured, gemini_3_8_flash},
    {Role::fast, gemini_3_5_flash_lite},
    {Role::image, gemini_3_1_flash_lite_image},
    {Role::image_edit, gemini_3_1_flash_lite_image},
    {Role::video, veo_3_1},
    {Role::music, lyria_002},
    {Role::tts, gemini_2_5_flash_tts},
    {Role::live_voice, gemini_3_8_live},
});

}  // namespace vertex_rows

Table vertex_table() { return {vertex_rows::kTable, vertex_rows::kPicks}; }

}  // namespace model_catalogue::detail

namespace model_catalogue {
namespace {

// The generation a Gemini model's name gives ("gemini-3.8-flash" is 3, "gemini-2.5-pro" 2); 0 for
// a name that gives none ("gemini-live-2.5-flash-native-audio", "veo-3.1-generate-001").
int gemini_generation(std::string_view model) {
  constexpr std::string_view kLead = "gemini-";
  if (!model.starts_with(kLead)) return 0;
  model.remove_prefix(kLead.size());
  int generation = 0;
  std::size_t digits = 0;
  for (; digits < model.size() && digits < 3 && model[digits] >= '0' && model[digits] <= '9'; ++digits) {
    generation = generation * 10 + (model[digits] - '0');
  }
  const bool whole = digits > 0 && (digits == model.size() || model[digits] == '.' || model[digits] == '-');
  return whole ? generation : 0;
}

// What Google's pages say of where Vertex AI serves a model: only the global location and the
// multi-regions; the regions and not the global location; or nothing that rules a location out.
enum class VertexKind : std::uint8_t { gemini_global, regional, anywhere };

VertexKind vertex_kind(std::string_view model) {
  const bool live = model.find("-live") != std::string_view::npos;
  if (gemini_generation(model) >= 3 && !live) return VertexKind::gemini_global;
  if (live || model.starts_with("veo-") || model.starts_with("lyria-")) return VertexKind::regional;
  return VertexKind::anywhere;
}

}  // namespace

// Where Vertex AI serves each kind of model:
//   Gemini 3.8 Flash lists "global, multi-region" as its supported regions, as every later Flash
//   does (https://docs.cloud.google.com/gemini-enterprise-agent-platform/models/guides/gemini-3-8-flash,
//   "Model specifications"); "Gemini 3.x models: Setting the location to global is required", while
//   for "Gemini 2.5 models ... If you don't specify a location, the default is us-central1", and
//   for "Gemini Live API models ... the global location is not supported"
//   (https://firebase.google.com/docs/ai-logic/locations?api=vertex);
//   the global endpoint's list of models names Gemini models alone
//   (https://docs.cloud.google.com/vertex-ai/generative-ai/docs/learn/locations, "Supported
//   models"), and Veo and Lyria are called at "https://LOCATION-aiplatform.googleapis.com"
//   (https://cloud.google.com/vertex-ai/generative-ai/docs/model-reference/veo-video-generation,
//   https://cloud.google.com/vertex-ai/generative-ai/docs/model-reference/lyria-music-generation).
//   Veo and Lyria are no Gemini models, so the global location, which serves only the models its
//   list names, does not serve them either.
std::string_view vertex_location(std::string_view model) { return vertex_locations(model).front(); }

std::vector<std::string_view> vertex_locations(std::string_view model) {
  switch (vertex_kind(model)) {
    case VertexKind::gemini_global: return {"global", "us", "eu"};
    case VertexKind::regional: return {"us-central1"};
    case VertexKind::anywhere: break;
  }
  return {"us-central1"};
}

std::optional<std::string> vertex_location_refusal(std::string_view model, std::string_view location) {
  const auto refusal = [&](std::string_view served) {
    return "Vertex AI does not serve " + std::string(model) + " at the location \"" + std::string(location) +
           "\"; the locations that serve it: " + std::string(served) + ".";
  };
  switch (vertex_kind(model)) {
    case VertexKind::gemini_global: {
      const auto places = vertex_locations(model);
      if (std::ranges::find(places, location) != places.end()) return std::nullopt;
      std::string served;
      for (const std::string_view place : places) served += (served.empty() ? "" : ", ") + std::string(place);
      return refusal(served);
    }
    case VertexKind::regional:
      if (location != "global") return std::nullopt;
      return refusal("its regions, such as " + std::string(vertex_location(model)));
    case VertexKind::anywhere: break;
  }
  return std::nullopt;
}

}  // namespace model_catalogue
