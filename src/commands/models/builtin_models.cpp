#include "commands/models/builtin_models.h"

#include <array>

namespace kestrune::commands::models {
namespace {

using C = ModelCategory;

// The variable each provider needs; the table names it and never reads it.
constexpr BuiltinModel anthropic(std::string_view id, C c, bool d) { return {id, "Anthropic", "ANTHROPIC_API_KEY", c, d}; }
constexpr BuiltinModel deepseek(std::string_view id, C c, bool d) { return {id, "DeepSeek", "DEEPSEEK_API_KEY", c, d}; }
constexpr BuiltinModel google(std::string_view id, C c, bool d) { return {id, "Google", "GEMINI_API_KEY", c, d}; }
constexpr BuiltinModel genai(std::string_view id, C c, bool d) { return {id, "Google GenAI", "GEMINI_API_KEY", c, d}; }
constexpr BuiltinModel vertex(std::string_view id, C c, bool d) { return {id, "Google Vertex", "VERTEX_PROJECT_ID", c, d}; }
constexpr BuiltinModel openai(std::string_view id, C c, bool d) { return {id, "OpenAI", "OPENAI_API_KEY", c, d}; }
constexpr BuiltinModel xai(std::string_view id, C c, bool d) { return {id, "xAI", "XAI_API_KEY", c, d}; }

constexpr bool yes = true;
constexpr bool no = false;

constexpr auto kModels = std::to_array<BuiltinModel>({
    anthropic("claude-opus-4-6", C::text, yes),
    anthropic("claude-sonnet-4-5-20250929", C::text, no),
    anthropic("claude-haiku-4-5-20251001", C::text, no),
    deepseek("deepseek-chat", C::text, yes),
    deepseek("deepseek-reasoner", C::text, no),
    google("gemini-3.1-pro-preview", C::text, no),
    google("gemini-3-flash-preview", C::text, no),
    google("gemini-2.5-pro", C::text, no),
    google("gemini-2.5-flash", C::text, yes),
    google("gemini-2.5-flash-lite", C::text, no),
    xai("grok-4-1-fast-non-reasoning", C::text, yes),
    xai("grok-4-1-fast-reasoning", C::text, no),
    xai("grok-code-fast-1", C::text, no),
    xai("grok-4-fast-non-reasoning", C::text, no),
    xai("grok-4-fast-reasoning", C::text, no),
    xai("grok-4-0709", C::text, no),
    openai("gpt-5.2", C::text, yes),
    openai("gpt-5.1", C::text, no),
    openai("gpt-5", C::text, no),
    openai("gpt-5-mini", C::text, no),
    openai("gpt-5-nano", C::text, no),

    openai("dall-e-3", C::image, no),
    openai("dall-e-2", C::image, no),
    openai("gpt-image-1", C::image, yes),
    openai("gpt-image-1-mini", C::image, no),
    openai("gpt-image-1.5", C::image, no),
    xai("grok-imagine-image", C::image, yes),
    xai("grok-imagine-image-pro", C::image, no),
    xai("grok-2-image-1212", C::image, no),
    genai("imagen-4.0-generate-001", C::image, yes),
    google("gemini-2.5-flash-image", C::image, yes),
    google("gemini-3.1-flash-image-preview", C::image, no),
    google("gemini-3-pro-image-preview", C::image, no),
    vertex("imagegeneration@006", C::image, yes),

    google("gemini-2.5-flash-image", C::image_edit, yes),
    google("gemini-3-pro-image-preview", C::image_edit, no),
    openai("gpt-image-1", C::image_edit, yes),
    xai("grok-imagine-image", C::image_edit, yes),

    google("veo-3.1-generate-preview", C::video, yes),
    google("veo-2.0-generate-001", C::video, no),
    openai("sora-2", C::video, yes),
    openai("sora-2-pro", C::video, no),
    xai("grok-imagine-video", C::video, yes),

    vertex("lyria-002", C::music, yes),
    vertex("lyria-realtime-exp", C::music, no),

    openai("gpt-4o-mini-tts", C::tts, yes),
    google("gemini-2.5-flash-tts", C::tts, yes),

    openai("whisper-1", C::stt, yes),

    google("text-embedding-004", C::embeddings, yes),

    xai("grok-4-1-fast-non-reasoning", C::search, yes),

    google("gemini-2.5-flash", C::research, yes),

    xai("grok-4-1-fast-non-reasoning", C::structured, yes),
    google("gemini-2.5-flash", C::structured, yes),
    openai("gpt-4.1-mini", C::structured, yes),

    google("deep-research-pro-preview-12-2025", C::deep_research, yes),

    google("gemini-live-2.5-flash-preview", C::gemini_live, yes),
    google("gemini-2.5-flash-native-audio-preview-12-2025", C::gemini_live, no),

    xai("grok-2-public", C::grok_voice, yes),
});
static_assert(kModels.size() == 58);

}  // namespace

std::span<const BuiltinModel> builtin_models() { return kModels; }

}  // namespace kestrune::commands::models
