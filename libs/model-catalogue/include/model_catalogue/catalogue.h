#pragma once
// The models the app knows, one table per provider (src/<provider>_models.cpp): the only place a
// model id is written. Each entry says what the model serves, what it costs, how much context it
// takes and whether its provider still serves it. Defaults and lists offer only models whose
// provider has announced no shutdown; a choice stored earlier that names a model its provider has
// since retired goes out as the replacement that provider names.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace model_catalogue {

// Who serves the model. The Gemini API and Vertex AI take different ids for some models, so each
// has a table of its own.
enum class Provider : std::uint8_t { xai, deepseek, openai, anthropic, gemini, vertex };

// What a model is for; an entry may serve several.
enum class Use : std::uint32_t {
  text = 1u << 0,          // chat and single completions
  reasoning = 1u << 1,     // thinks before it answers; takes tools (agents, planning)
  code = 1u << 2,          // tuned for code
  image = 1u << 3,         // makes images
  image_edit = 1u << 4,    // edits images
  video = 1u << 5,         // makes video
  music = 1u << 6,         // makes music
  tts = 1u << 7,           // speech from text
  stt = 1u << 8,           // text from speech
  embeddings = 1u << 9,    // embedding vectors
  search = 1u << 10,       // answers with the provider's own web search
  deep_research = 1u << 11,
  live_voice = 1u << 12,   // realtime spoken conversation
  computer_use = 1u << 13,
  structured = 1u << 14,   // answers in a given JSON schema
  live_music = 1u << 15,   // realtime music stream
  live_transcription = 1u << 16,  // text from live audio over a realtime session; takes no files
  timed_stt = 1u << 17,           // text from speech with its timings: segments, subtitles
};
constexpr Use operator|(Use a, Use b) { return Use(std::uint32_t(a) | std::uint32_t(b)); }
constexpr bool serves(Use uses, Use use) { return (std::uint32_t(uses) & std::uint32_t(use)) != 0; }

// US dollars. Zero where the provider's page gives no such rate.
struct Price {
  double input_per_m = 0;         // per million input tokens
  double output_per_m = 0;        // per million output tokens
  double cached_input_per_m = 0;  // per million cached input tokens
  double per_unit = 0;            // for models priced by what they make
  std::string_view unit;          // "image", "second", "minute", ... beside per_unit
};

inline constexpr std::string_view kNoLongerListed = "no longer listed";

struct Model {
  std::string_view id;
  std::string_view name;  // as the provider's page names it: "Grok 4.3"
  Provider provider;
  Use uses;
  Price price;
  std::uint64_t context_window = 0;  // tokens; 0 where the page gives none
  // The first day (UTC, "YYYY-MM-DD") the provider no longer serves the model; empty while no
  // shutdown is announced; kNoLongerListed for a model its provider's pages dropped without a date.
  std::string_view shutdown;
  // The id the provider names in its place; empty where it names none.
  std::string_view replacement;
  // The provider's page the entry was taken from: its retirement notice where there is one.
  std::string_view source;
};

enum class State : std::uint8_t { served, shutting_down, retired };

// The role a feature gives its default model. Each provider picks a served model for the roles
// it can fill; pick() is where every default comes from.
enum class Role : std::uint8_t {
  chat,           // everyday chat and completions
  reasoning,      // agents, planning, research: thinks and calls tools
  code,           // code generation and review
  fast,           // cheap and quick: expansions, scans, labels
  flagship,       // the provider's most capable text model
  image,
  image_edit,
  video,
  music,
  live_music,
  tts,
  stt,
  embeddings,
  search,         // answers grounded in the provider's web search
  deep_research,
  live_voice,
  computer_use,
  structured,
};

// One provider's table, in the order lists show.
std::span<const Model> models(Provider provider);

// The entry for an id of that provider's; null for an id the catalogue does not know (a user's
// own model, a relay's name), which is sent as it is.
const Model* find(Provider provider, std::string_view id);

// The entry's state on a day ("YYYY-MM-DD", UTC).
State state(const Model& model, std::string_view today);

// Today's date in UTC from the wall clock, "YYYY-MM-DD".
std::string today_utc();

// The id to send for a stored or typed choice: a retired model becomes the replacement its
// provider names, followed until one that is still served. Any other id is kept as it is.
std::string current_id(Provider provider, std::string_view id, std::string_view today);
std::string current_id(Provider provider, std::string_view id);

// Whether defaults and lists may offer the model on a day: it is served, or its shutdown is
// announced but its provider names no replacement that is served yet (it is offered until the
// day itself, as nothing else can do its work).
bool offered(const Model& model, std::string_view today);

// The provider's default model for a role, always one offered that day. Empty where the provider
// fills no such role, or its model for it has shut down with nothing in its place.
std::string_view pick(Provider provider, Role role, std::string_view today);
std::string_view pick(Provider provider, Role role);

// The provider's models that serve a use and are offered that day, in table order.
std::vector<const Model*> listed(Provider provider, Use use, std::string_view today);
std::vector<const Model*> listed(Provider provider, Use use);

// The location Vertex AI serves a Google model from when the user names none: "global" for the
// Gemini models of the third generation and later, which only the global location and the
// multi-regions serve (a region answers 404 for them), their Live API models excepted, which the
// global location does not serve; "us-central1" for every other model (the earlier Gemini models,
// Veo, Lyria), which the regions serve. The sources are beside the Vertex table.
std::string_view vertex_location(std::string_view model);

// The locations Google's pages name as serving the model on Vertex AI, the one vertex_location
// gives first: "global", "us" and "eu" for the Gemini models of the third generation and later
// (no other location serves them); "us-central1" for the Live API's models, Veo and Lyria, which
// the regions serve and the global location does not; "us-central1" for the rest.
std::vector<std::string_view> vertex_locations(std::string_view model);

// Why Vertex AI cannot serve the model at the location, in words naming the locations that do;
// nothing where the location serves it or Google's pages do not say it does not (a region for an
// earlier Gemini model, a multi-region for Veo, a user's own model).
std::optional<std::string> vertex_location_refusal(std::string_view model, std::string_view location);

// "xAI", "DeepSeek", "OpenAI", "Anthropic", "Google" (the Gemini API), "Google Vertex".
std::string_view provider_name(Provider provider);

// The provider serving an id, by the id's own family ("grok-…", "gpt-…", "claude-…", …) and then
// by the tables; empty for an id neither knows.
std::optional<Provider> provider_of(std::string_view id);

}  // namespace model_catalogue
