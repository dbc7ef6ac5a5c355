#include "commands/chat/direct_media_tools.h"

#include <algorithm>
#include <array>

#include "commands/billing/vertex_billing.h"
#include "commands/chat/chat_settings.h"
#include "commands/chat/direct_media_tasks.h"
#include "commands/chat/managed_media_tools.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::chat {
namespace {

using image_gen::ImageGenProvider;
using nlohmann::json;
using video_gen::VideoGenProvider;

enum class KeyPair { Xai, OpenAi, Gemini };

struct ImageChoice {
  std::string_view name;
  ImageGenProvider provider;
  KeyPair pair;
};

// Exact names only: a name written in other letter case is the default xAI provider.
constexpr std::array<ImageChoice, 12> kImageChoices{{
    {"xai_imagine", ImageGenProvider::XaiImagine, KeyPair::Xai},
    {"xai_imagine_pro", ImageGenProvider::XaiImaginePro, KeyPair::Xai},
    {"openai_dalle3", ImageGenProvider::OpenAiDallE3, KeyPair::OpenAi},
    {"openai_dalle2", ImageGenProvider::OpenAiDallE2, KeyPair::OpenAi},
    {"openai_gpt_image1", ImageGenProvider::OpenAiGptImage1, KeyPair::OpenAi},
    {"openai_gpt_image1_mini", ImageGenProvider::OpenAiGptImage1Mini, KeyPair::OpenAi},
    {"openai_gpt_image15", ImageGenProvider::OpenAiGptImage15, KeyPair::OpenAi},
    {"gemini_flash", ImageGenProvider::GeminiFlash, KeyPair::Gemini},
    {"gemini_flash_2", ImageGenProvider::GeminiFlash2, KeyPair::Gemini},
    {"gemini_pro", ImageGenProvider::GeminiPro, KeyPair::Gemini},
    {"google_genai", ImageGenProvider::GoogleGenAi, KeyPair::Gemini},
    {"google_vertex", ImageGenProvider::GoogleVertex, KeyPair::Gemini},
}};

// A key the user stored counts even when it is empty: it is passed on as stored, and the
// provider that reads it answers for it. Only a key never stored leaves the choice to the next.
bool stored(const std::optional<std::string>& key) { return key.has_value(); }

std::optional<std::string> read(const runtime::TextSlot& slot) { return slot ? slot->get() : std::nullopt; }

DirectCredentials pair_of(KeyPair pair, const DirectKeys& keys, const std::string& trellion_base_url) {
  const bool fallback = stored(keys.trellion);
  switch (pair) {
    case KeyPair::Xai:
      if (fallback) return {keys.trellion, trellion_base_url};
      return {keys.xai, std::nullopt};
    case KeyPair::OpenAi:
      if (stored(keys.openai)) return {keys.openai, std::nullopt};
      if (fallback) return {keys.trellion, trellion_base_url + "/openai"};
      return {};
    case KeyPair::Gemini:
      if (stored(keys.gemini)) return {keys.gemini, std::nullopt};
      if (fallback) return {keys.trellion, trellion_base_url + "/google"};
      return {};
  }
  return {};
}

DirectKeys read_keys(const state::AppState& state) {
  DirectKeys keys;
  if (state.use_trellion && state.use_trellion->get()) keys.trellion = read(state.tai_api_key);
  keys.xai = read(state.xai_api_key);
  keys.openai = read(state.openai_api_key);
  keys.gemini = read(state.gemini_api_key);
  return keys;
}

std::string quoted(const std::string& prompt) { return "\"" + prompt + "\""; }

}  // namespace

std::pair<ImageGenProvider, DirectCredentials> direct_image_provider(const std::string& name, const DirectKeys& keys,
                                                                     const std::string& trellion_base_url) {
  for (const auto& choice : kImageChoices) {
    if (choice.name != name) continue;
    KeyPair pair = choice.pair;
    // Vertex without a Gemini key goes through the xAI pair.
    if (choice.provider == ImageGenProvider::GoogleVertex && !stored(keys.gemini)) pair = KeyPair::Xai;
    return {choice.provider, pair_of(pair, keys, trellion_base_url)};
  }
  return {ImageGenProvider::XaiImagine, pair_of(KeyPair::Xai, keys, trellion_base_url)};
}

std::pair<VideoGenProvider, DirectCredentials> direct_video_provider(const std::string& name, const DirectKeys& keys,
                                                                     const std::string& trellion_base_url) {
  if (name == "sora" || name == "sora_pro") {
    const auto provider = name == "sora" ? VideoGenProvider::Sora : VideoGenProvider::SoraPro;
    if (stored(keys.trellion)) return {provider, {keys.trellion, trellion_base_url + "/openai"}};
    return {provider, {keys.openai, std::nullopt}};
  }
  if (name == "veo_genai") return {VideoGenProvider::VeoGenAi, {keys.gemini, std::nullopt}};
  if (name == "veo_vertex") return {VideoGenProvider::VeoVertex, {keys.gemini, std::nullopt}};
  return {VideoGenProvider::GrokVideo, {keys.xai, std::nullopt}};
}

std::string direct_generate_image(const json& arguments, const ChatToolCall& call, state::AppState& state,
                                  shell::AppHandle& app) {
  const std::string prompt = text_argument(arguments, "prompt").value_or("");
  const auto count = static_cast<std::uint8_t>(std::min<std::uint64_t>(count_argument(arguments, "count").value_or(1), 4));
  const std::string name = call.image_model ? *call.image_model : text_argument(arguments, "provider").value_or("xai");
  const ImageSettings settings = call.image_settings.value_or(ImageSettings{});
  const auto [provider, credentials] = direct_image_provider(name, read_keys(state), chat_settings().trellion_base_url);
  std::optional<billing::BillingCredentials> billed;
  if (provider == ImageGenProvider::GoogleVertex) billed = billing::vertex_billing_key(state);

  image_gen::ImageGenInput input;
  input.prompt = prompt;
  input.provider = provider;
  input.count = count;
  input.aspect_ratio = settings.aspect_ratio ? settings.aspect_ratio : text_argument(arguments, "aspect_ratio");
  // The Pro model takes its size as Gemini's image-size value.
  if (provider == ImageGenProvider::GeminiPro) {
    input.image_size = settings.size;
  } else {
    input.size = settings.size;
  }
  input.quality = settings.quality;
  input.style = settings.style;
  input.background = settings.background;
  input.output_format = settings.output_format;
  input.api_key = credentials.api_key;
  input.base_url = credentials.base_url;
  runtime::spawn([input, name, prompt, billed, app = app.shared_from_this()] {
    run_direct_image_task(input, name, prompt, billed, *app);
  }, "chat image generation");
  return "Image generation queued (" + std::to_string(count) + " image(s) via " + name +
         "). Images will appear in the conversation when ready. Prompt: " + quoted(prompt);
}

std::string direct_generate_video(const json& arguments, const ChatToolCall& call, state::AppState& state,
                                  shell::AppHandle& app) {
  const std::string prompt = text_argument(arguments, "prompt").value_or("");
  const VideoSettings settings = call.video_settings.value_or(VideoSettings{});
  const auto duration = settings.duration
                            ? *settings.duration
                            : static_cast<std::uint8_t>(
                                  std::min<std::uint64_t>(count_argument(arguments, "duration_seconds").value_or(8), 10));
  const std::string name =
      call.video_model ? *call.video_model : text_argument(arguments, "provider").value_or("grok_video");
  const auto [provider, credentials] = direct_video_provider(name, read_keys(state), chat_settings().trellion_base_url);
  std::optional<billing::BillingCredentials> billed;
  if (provider == VideoGenProvider::VeoVertex) billed = billing::vertex_billing_key(state);

  video_gen::VideoGenInput input;
  input.prompt = prompt;
  input.provider = provider;
  input.duration_seconds = duration;
  input.aspect_ratio = settings.aspect_ratio ? settings.aspect_ratio : text_argument(arguments, "aspect_ratio");
  input.resolution = settings.resolution;
  input.generate_audio = settings.generate_audio.value_or(false);
  input.negative_prompt = settings.negative_prompt;
  input.size = settings.size;
  input.api_key = credentials.api_key;
  input.base_url = credentials.base_url;
  runtime::spawn([input, name, prompt, billed, duration, app = app.shared_from_this()] {
    run_direct_video_task(input, name, prompt, billed, duration, *app);
  }, "chat video generation");
  return "Video generation queued (" + std::to_string(static_cast<unsigned>(duration)) + "s via " + name +
         "). Video will appear in the conversation when ready. Prompt: " + quoted(prompt);
}

void install_direct_media_tools() {
  register_chat_tool_backend(ChatToolRoute::Direct, "generate_image", &direct_generate_image);
  register_chat_tool_backend(ChatToolRoute::Direct, "generate_video", &direct_generate_video);
}

}  // namespace kestrune::commands::chat
