#include "commands/models/builtin_models.h"

#include <algorithm>
#include <array>
#include <string>

#include "commands/models/kept_choices.h"
#include "model_catalogue/catalogue.h"

namespace kestrune::commands::models {
namespace {

namespace mc = model_catalogue;
using C = ModelCategory;
using mc::Role;
using mc::Use;

// "Google GenAI" is the Imagen family on the Gemini API, listed apart from the Gemini models of
// the same key; the split is by the family's prefix.
enum class Family : std::uint8_t { any, imagen };

// Where a provider's rows in one category come from. The variable names what the provider needs;
// the table names it and never reads it.
struct Source {
  C category;
  std::string_view provider;
  std::string_view env_var;
  mc::Provider catalogue;
  Use use;
  Role role;
};

constexpr std::string_view kAnthropic = "ANTHROPIC_API_KEY", kDeepSeek = "DEEPSEEK_API_KEY",
                           kGemini = "GEMINI_API_KEY", kVertex = "GCP_PROJECT_ID", kOpenAi = "OPENAI_API_KEY",
                           kXai = "XAI_API_KEY";

bool of_family(std::string_view id, Family family);

// The categories whose rows the listing has always had, kept while their models are served
// (kept_choices.h), in the listing's order; each provider's default is the row it always had.
struct KeptRow {
  C category;
  std::string_view provider;
  std::string_view env_var;
  KeptChoice choice;
  bool is_default = false;
  // A row whose model's replacement is of another family is not listed here: that model is the
  // other family's provider's, which lists it itself.
  Family family = Family::any;
};

constexpr auto kKeptRows = std::to_array<KeptRow>({
    {C::text, "Anthropic", kAnthropic, {mc::Provider::anthropic, "claude-opus-4-6"}, true},
    {C::text, "Anthropic", kAnthropic, {mc::Provider::anthropic, "claude-sonnet-4-5-20250929"}},
    {C::text, "Anthropic", kAnthropic, {mc::Provider::anthropic, "claude-haiku-4-5-20251001"}},
    {C::text, "DeepSeek", kDeepSeek, {mc::Provider::deepseek, "deepseek-chat"}, true},
    {C::text, "DeepSeek", kDeepSeek, {mc::Provider::deepseek, "deepseek-reasoner"}},
    {C::text, "Google", kGemini, {mc::Provider::gemini, "gemini-3.1-pro-preview"}},
    {C::text, "Google", kGemini, {mc::Provider::gemini, "gemini-3-flash-preview"}},
    {C::text, "Google", kGemini, {mc::Provider::gemini, "gemini-2.5-pro"}},
    {C::text, "Google", kGemini, {mc::Provider::gemini, "gemini-2.5-flash"}, true},
    {C::text, "Google", kGemini, {mc::Provider::gemini, "gemini-2.5-flash-lite"}},
    {C::text, "xAI", kXai, {mc::Provider::xai, "grok-4-1-fast-non-reasoning"}, true},
    {C::text, "xAI", kXai, {mc::Provider::xai, "grok-4-1-fast-reasoning"}},
    {C::text, "xAI", kXai, {mc::Provider::xai, "grok-code-fast-1"}},
    {C::text, "xAI", kXai, {mc::Provider::xai, "grok-4-fast-non-reasoning"}},
    {C::text, "xAI", kXai, {mc::Provider::xai, "grok-4-fast-reasoning"}},
    {C::text, "xAI", kXai, {mc::Provider::xai, "grok-4-0709"}},
    {C::text, "OpenAI", kOpenAi, {mc::Provider::openai, "gpt-5.2"}, true},
    {C::text, "OpenAI", kOpenAi, {mc::Provider::openai, "gpt-5.1"}},
    {C::text, "OpenAI", kOpenAi, {mc::Provider::openai, "gpt-5"}},
    {C::text, "OpenAI", kOpenAi, {mc::Provider::openai, "gpt-5-mini"}},
    {C::text, "OpenAI", kOpenAi, {mc::Provider::openai, "gpt-5-nano"}},

    {C::image, "OpenAI", kOpenAi, {mc::Provider::openai, "dall-e-3"}},
    {C::image, "OpenAI", kOpenAi, {mc::Provider::openai, "dall-e-2"}},
    {C::image, "OpenAI", kOpenAi, {mc::Provider::openai, "gpt-image-1"}, true},
    {C::image, "OpenAI", kOpenAi, {mc::Provider::openai, "gpt-image-1-mini"}},
    {C::image, "OpenAI", kOpenAi, {mc::Provider::openai, "gpt-image-1.5"}},
    {C::image, "xAI", kXai, {mc::Provider::xai, "grok-imagine-image"}, true},
    {C::image, "xAI", kXai, {mc::Provider::xai, "grok-imagine-image-pro"}},
    {C::image, "xAI", kXai, {mc::Provider::xai, "grok-2-image-1212"}},
    {C::image, "Google GenAI", kGemini, {mc::Provider::gemini, "imagen-4.0-generate-001"}, true, Family::imagen},
    {C::image, "Google", kGemini, {mc::Provider::gemini, "gemini-2.5-flash-image"}, true},
    {C::image, "Google", kGemini, {mc::Provider::gemini, "gemini-3.1-flash-image-preview"}},
    {C::image, "Google", kGemini, {mc::Provider::gemini, "gemini-3-pro-image-preview"}},
    {C::image, "Google Vertex", kVertex, {mc::Provider::vertex, "imagegeneration@006"}, true},

    {C::image_edit, "Google", kGemini, {mc::Provider::gemini, "gemini-2.5-flash-image"}, true},
    {C::image_edit, "Google", kGemini, {mc::Provider::gemini, "gemini-3-pro-image-preview"}},
    {C::image_edit, "OpenAI", kOpenAi, {mc::Provider::openai, "gpt-image-1"}, true},
    {C::image_edit, "xAI", kXai, {mc::Provider::xai, "grok-imagine-image"}, true},

    {C::music, "Google Vertex", kVertex, {mc::Provider::vertex, "lyria-002"}, true},
    // Lyria RealTime streams from the Gemini API, whose table holds it, with the Gemini key; the
    // listing has always shown it beside Lyria 2.
    {C::music, "Google Vertex", kGemini, {mc::Provider::gemini, "lyria-realtime-exp"}},

    {C::tts, "OpenAI", kOpenAi, {mc::Provider::openai, "gpt-4o-mini-tts"}, true},
    {C::tts, "Google", kGemini, {mc::Provider::gemini, "gemini-2.5-flash-tts"}, true},

    {C::stt, "OpenAI", kOpenAi, {mc::Provider::openai, "whisper-1"}, true},

    {C::search, "xAI", kXai, {mc::Provider::xai, "grok-4-1-fast-non-reasoning"}, true},

    {C::research, "Google", kGemini, {mc::Provider::gemini, "gemini-2.5-flash"}, true},

    {C::structured, "xAI", kXai, {mc::Provider::xai, "grok-4-1-fast-non-reasoning"}, true},
    {C::structured, "Google", kGemini, {mc::Provider::gemini, "gemini-2.5-flash"}, true},
    {C::structured, "OpenAI", kOpenAi, {mc::Provider::openai, "gpt-4.1-mini"}, true},
});

// The other categories list what the catalogue offers for the work: within a category in the
// order the page has always listed providers.
constexpr auto kSources = std::to_array<Source>({
    {C::video, "Google", kGemini, mc::Provider::gemini, Use::video, Role::video},
    {C::video, "OpenAI", kOpenAi, mc::Provider::openai, Use::video, Role::video},
    {C::video, "xAI", kXai, mc::Provider::xai, Use::video, Role::video},

    {C::embeddings, "Google", kGemini, mc::Provider::gemini, Use::embeddings, Role::embeddings},

    {C::deep_research, "Google", kGemini, mc::Provider::gemini, Use::deep_research, Role::deep_research},

    {C::gemini_live, "Google", kGemini, mc::Provider::gemini, Use::live_voice, Role::live_voice},

    {C::grok_voice, "xAI", kXai, mc::Provider::xai, Use::live_voice, Role::live_voice},
});

// A provider with rows in the category but none of them its default (its default's model is
// gone): its first row is.
void give_each_provider_a_default(std::span<BuiltinModel> rows) {
  for (BuiltinModel& row : rows) {
    const auto same = [&](const BuiltinModel& other) { return other.provider == row.provider; };
    const auto first = std::ranges::find_if(rows, same);
    if (std::ranges::none_of(rows, [&](const BuiltinModel& r) { return same(r) && r.is_default; })) {
      first->is_default = true;
    }
  }
}

void add_kept_rows(ModelCategory category, std::string_view today, std::vector<BuiltinModel>& rows) {
  const std::size_t first = rows.size();
  for (const KeptRow& kept : kKeptRows) {
    if (kept.category != category) continue;
    const auto id = kept_choice(kept.choice, today);
    if (!id || !of_family(*id, kept.family)) continue;
    const auto category_rows = std::span(rows).subspan(first);
    const auto listed = std::ranges::find_if(category_rows, [&](const BuiltinModel& row) {
      return row.provider == kept.provider && row.id == *id;
    });
    if (listed != category_rows.end()) {
      listed->is_default = listed->is_default || kept.is_default;
      continue;
    }
    rows.push_back({*id, kept.provider, kept.env_var, category, kept.is_default});
  }
  give_each_provider_a_default(std::span(rows).subspan(first));
}

void add_offered_rows(const Source& source, std::string_view today, std::vector<BuiltinModel>& rows) {
  const std::size_t first = rows.size();
  const std::string_view pick = mc::pick(source.catalogue, source.role, today);
  for (const mc::Model* model : mc::listed(source.catalogue, source.use, today)) {
    rows.push_back({model->id, source.provider, source.env_var, source.category, model->id == pick});
  }
  // A provider whose pick for the work is not among its rows (it picks another family's model,
  // or none) still has a default there: its first row.
  give_each_provider_a_default(std::span(rows).subspan(first));
}

bool of_family(std::string_view id, Family family) {
  switch (family) {
    case Family::any: return true;
    case Family::imagen: return id.starts_with("imagen-");
  }
  return true;
}

}  // namespace

std::vector<BuiltinModel> builtin_models_on(std::string_view today) {
  std::vector<BuiltinModel> rows;
  for (auto category = C::text; category <= C::grok_voice; category = C(std::uint8_t(category) + 1)) {
    add_kept_rows(category, today, rows);
    for (const Source& source : kSources) {
      if (source.category == category) add_offered_rows(source, today, rows);
    }
  }
  return rows;
}

std::span<const BuiltinModel> builtin_models() {
  static const std::vector<BuiltinModel> rows = builtin_models_on(model_catalogue::today_utc());
  return rows;
}

}  // namespace kestrune::commands::models
