#include "commands/media/speech_commands.h"

#include <chrono>

#include "tools/catalogue_support.h"
#include "commands/media/image_generation.h"
#include "commands/tool_log/tool_log_entry.h"
#include "commands/tool_log/tool_log_writer.h"
#include "commands/usage/iso_time.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"
#include "state/accessors.h"
#include "tool_tts/tts.h"
#include "trellion/sdk/audio.h"

namespace kestrune::commands::media {
namespace {

namespace sdk = ::trellion::sdk;

void record_tts_usage(const std::string& model, std::size_t characters) {
  auto record = usage::UsageRecord::create();
  record.model = model;
  record.source = "tts";
  record.tts_characters = characters;
  usage::record_usage_event("", usage::priced(record));
}

std::optional<std::string> non_empty(const runtime::TextSlot& slot) {
  if (!slot) return std::nullopt;
  auto value = slot->get();
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

double tts_price_per_character(std::string_view model) {
  if (model.find("hd") != std::string_view::npos) return 0.00003;
  if (model.starts_with("tts-")) return 0.000015;
  return 0.000004;
}

std::expected<SpeechResult, std::string> text_to_speech(state::AppState& state, shell::AppHandle& app,
                                                        const TtsRequest& request) {
  if (auto client = state::active_trellion_client(state)) {
    // Format, speed and instructions do not reach the service.
    sdk::TextToSpeechRequest body;
    body.model = request.model.value_or("tts-1");
    body.text = request.text;
    body.voice = request.voice;
    auto reply = sdk::text_to_speech(*client, body);
    if (!reply) return std::unexpected("Trellion AI error: " + reply.error().text());
    record_tts_usage(reply->model, request.text.size());
    return SpeechResult{reply->audio_base64, reply->format, reply->audio_base64.size() * 3 / 4, "trellion",
                        reply->model};
  }
  tts::TtsInput input;
  if (request.provider == "openai") {
    input.provider = tts::TtsProvider::OpenAI;
    input.api_key = non_empty(state.openai_api_key);
  } else if (request.provider == "google" || request.provider == "gemini") {
    input.provider = tts::TtsProvider::Google;
    input.api_key = non_empty(state.gemini_api_key);
  } else {
    return std::unexpected("Unknown TTS provider: " + request.provider);
  }
  input.text = request.text;
  input.voice = request.voice;
  input.response_format = request.format;
  input.model = agent::support::tts_model_alias(request.model);
  input.instructions = request.instructions;
  input.speed = request.speed;

  tool_log::ToolLogEntry entry;
  entry.ts = usage::now_iso8601();
  entry.tool = "text_to_speech";
  entry.source = "tts_view";
  entry.provider = request.provider;
  entry.input_summary = tool_log::truncate_middle(request.text, 300);
  const auto start = std::chrono::steady_clock::now();
  auto result = tts::TtsTool{}.execute(input);
  entry.duration_ms = elapsed_ms(start);
  if (!result) {
    const auto text = result.error().display();
    entry.status = "error";
    entry.error = tool_log::truncate_middle(text, 500);
    tool_log::log_tool_use(std::move(entry), app);
    return std::unexpected(text);
  }
  entry.status = "ok";
  entry.model = result->model;
  entry.output_summary = std::to_string(result->size_bytes) + " bytes " + result->format;
  entry.cost = tts_price_per_character(result->model) * static_cast<double>(request.text.size());
  tool_log::log_tool_use(std::move(entry), app);
  record_tts_usage(result->model, request.text.size());
  return SpeechResult{result->audio_base64, result->format, result->size_bytes, result->provider, result->model};
}

}  // namespace kestrune::commands::media
