#include "commands/chat/managed_media_tools.h"

#include <algorithm>

#include "commands/chat/chat_media_event.h"
#include "commands/chat/managed_media_tasks.h"
#include "runtime/task_pool.h"
#include "trellion/sdk/audio.h"

namespace kestrune::commands::chat {
namespace {

namespace sdk = ::trellion::sdk;
using nlohmann::json;

// A generation is only queued when it can be paid for: with an empty key the task could only
// fail after the model was told the media are on their way.
bool has_key(const sdk::TrellionClient& client) {
  return client.authorization().size() > std::string_view("Bearer ").size();
}

}  // namespace

std::optional<std::string> text_argument(const json& arguments, std::string_view key) {
  if (!arguments.is_object()) return std::nullopt;
  auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::uint64_t> count_argument(const json& arguments, std::string_view key) {
  if (!arguments.is_object()) return std::nullopt;
  auto found = arguments.find(key);
  if (found == arguments.end()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
  return std::nullopt;
}

std::string managed_generate_image(const json& arguments, const ChatToolCall& call,
                                   const sdk::TrellionClient& client, shell::AppHandle& app) {
  if (!has_key(client)) return std::string(kNoManagedKeyForImages);
  const std::string prompt = text_argument(arguments, "prompt").value_or("");
  const std::uint64_t count = std::min<std::uint64_t>(count_argument(arguments, "count").value_or(1), 4);
  sdk::ServiceImageRequest request;
  request.model = call.image_model ? *call.image_model
                                   : text_argument(arguments, "model").value_or("grok-imagine-image");
  request.prompt = prompt;
  request.count = static_cast<std::int32_t>(count);
  const ImageSettings settings = call.image_settings.value_or(ImageSettings{});
  request.size = settings.size;
  request.quality = settings.quality;
  request.style = settings.style;
  request.background = settings.background;
  request.output_format = settings.output_format;
  request.aspect_ratio = settings.aspect_ratio ? settings.aspect_ratio : text_argument(arguments, "aspect_ratio");
  runtime::spawn(
      [client, request, prompt, app = app.shared_from_this()] { run_managed_image_task(client, request, prompt, *app); },
      "chat image generation");
  return "Image generation queued (" + std::to_string(count) +
         " image(s) via trellion-ai). Images will appear in the conversation when ready. Prompt: \"" + prompt + "\"";
}

std::string managed_generate_video(const json& arguments, const ChatToolCall& call,
                                   const sdk::TrellionClient& client, shell::AppHandle& app) {
  if (!has_key(client)) return std::string(kNoManagedKeyForVideos);
  const std::string prompt = text_argument(arguments, "prompt").value_or("");
  const VideoSettings settings = call.video_settings.value_or(VideoSettings{});
  const std::uint32_t duration =
      settings.duration ? *settings.duration
                        : static_cast<std::uint32_t>(
                              std::min<std::uint64_t>(count_argument(arguments, "duration_seconds").value_or(8), 10));
  sdk::ServiceVideoRequest request;
  request.model = call.video_model ? *call.video_model
                                   : text_argument(arguments, "model").value_or("grok-imagine-video");
  request.prompt = prompt;
  request.duration_seconds = static_cast<std::int32_t>(duration);
  request.aspect_ratio = settings.aspect_ratio ? settings.aspect_ratio : text_argument(arguments, "aspect_ratio");
  runtime::spawn([client, request, prompt, duration,
                  app = app.shared_from_this()] { run_managed_video_task(client, request, prompt, duration, *app); },
                 "chat video generation");
  return "Video generation queued via trellion-ai (" + std::to_string(duration) +
         "s). Video will appear when ready. Prompt: \"" + prompt + "\"";
}

std::string managed_generate_speech(const json& arguments, const sdk::TrellionClient& client, shell::AppHandle& app) {
  sdk::TextToSpeechRequest request;
  request.text = text_argument(arguments, "text").value_or("");
  request.voice = text_argument(arguments, "voice").value_or("alloy");
  request.model = text_argument(arguments, "model").value_or("gpt-4o-mini-tts");
  request.format = "mp3";
  auto reply = sdk::text_to_speech(client, request);
  if (!reply) return "TTS generation failed: " + reply.error().text();
  ChatMediaGenerated payload{"audio", reply->audio_base64, reply->format, request.text, std::nullopt, reply->model};
  shell::emit(app, kChatMediaGenerated, payload);
  return "TTS audio generated and delivered.";
}

}  // namespace kestrune::commands::chat
