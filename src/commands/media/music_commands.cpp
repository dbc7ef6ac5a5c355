#include "commands/media/music_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "commands/media/image_generation.h"
#include "commands/media/wav_duration.h"
#include "commands/tool_log/tool_log_entry.h"
#include "commands/tool_log/tool_log_writer.h"
#include "commands/usage/iso_time.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"
#include "state/accessors.h"
#include "tool_music_gen/music_gen.h"
#include "trellion/sdk/audio.h"

namespace kestrune::commands::media {
namespace {

namespace sdk = ::trellion::sdk;

// Counted when the request names no length (the service's default clip).
constexpr std::uint32_t kDefaultMusicSeconds = 30;

void record_music_usage(const std::string& model, std::uint32_t seconds) {
  auto record = usage::UsageRecord::create();
  record.ts = usage::now_iso8601();
  record.model = model;
  record.source = "music";
  record.music_seconds = seconds;
  usage::record_usage_event("", usage::priced(record));
}

std::optional<std::string> gemini_key(const state::AppState& state) {
  if (!state.gemini_api_key) return std::nullopt;
  auto value = state.gemini_api_key->get();
  if (value && value->empty()) return std::nullopt;
  return value;
}

music_gen::MusicGenInput music_tool_input(const MusicRequest& request, std::optional<std::string> api_key) {
  music_gen::MusicGenInput input;
  input.duration_seconds = request.duration_seconds;
  input.prompt = request.prompt;
  input.negative_prompt = request.negative_prompt;
  input.scale = request.scale;
  input.api_key = std::move(api_key);
  input.gcp_project_id = request.gcp_project_id;
  input.seed = request.seed;
  input.temperature = request.temperature;
  input.guidance = request.guidance;
  input.density = request.density;
  input.brightness = request.brightness;
  input.weight = request.weight;
  input.bpm = request.bpm;
  input.sample_count = request.sample_count;
  input.use_realtime = request.provider == "lyria_realtime";
  input.mute_bass = request.mute_bass;
  input.mute_drums = request.mute_drums;
  input.only_bass_and_drums = request.only_bass_and_drums;
  return input;
}

std::expected<MusicGenerationResult, std::string> generate_music_managed(const sdk::TrellionClient& client,
                                                                         const MusicRequest& request) {
  sdk::ServiceMusicRequest body;
  body.model = music_service_model(request.provider);
  body.prompt = request.prompt;
  if (request.duration_seconds) body.duration_seconds = static_cast<std::int32_t>(*request.duration_seconds);
  const auto start = std::chrono::steady_clock::now();
  auto reply = sdk::generate_music(client, body);
  if (!reply) return std::unexpected("Trellion AI error: " + reply.error().text());
  const auto elapsed = elapsed_ms(start);
  record_music_usage(reply->model, request.duration_seconds ? static_cast<std::uint32_t>(*request.duration_seconds)
                                                             : kDefaultMusicSeconds);
  return MusicGenerationResult{reply->request_id, request.provider, reply->model, map_music_clips(reply->audio_clips),
                               elapsed};
}

std::expected<MusicGenerationResult, std::string> generate_music_direct(state::AppState& state,
                                                                        shell::AppHandle& app,
                                                                        const MusicRequest& request) {
  if (request.provider != "lyria" && request.provider != "lyria_realtime")
    return std::unexpected("Unknown music provider: " + request.provider);
  const auto input = music_tool_input(request, gemini_key(state));

  tool_log::ToolLogEntry entry;
  entry.tool = "generate_music";
  entry.source = "music_view";
  entry.provider = request.provider;
  entry.input_summary = tool_log::truncate_middle(request.prompt, 300);
  const auto start = std::chrono::steady_clock::now();
  auto result = music_gen::MusicGenTool{}.execute(input);
  entry.duration_ms = elapsed_ms(start);
  entry.ts = usage::now_iso8601();
  if (!result) {
    const auto text = result.error().display();
    entry.status = "error";
    entry.error = tool_log::truncate_middle(text, 500);
    tool_log::log_tool_use(std::move(entry), app);
    return std::unexpected(text);
  }

  // Seconds from each clip's WAV header (bytes alone misjudge 48 kHz stereo).
  double seconds = 0;
  std::uint64_t whole_seconds = 0;
  for (const auto& clip : result->clips) {
    const auto clip_length = clip_seconds(clip.base64_data, clip.size_bytes);
    seconds += clip_length;
    whole_seconds += static_cast<std::uint64_t>(std::floor(clip_length));
  }
  entry.status = "ok";
  entry.model = result->model;
  entry.output_summary =
      std::to_string(result->clips.size()) + " clip(s), " + std::to_string(result->processing_time_ms) + "ms";
  entry.cost = std::max(seconds, 1.0) * usage::pricing_for(result->model).per_video_second;
  tool_log::log_tool_use(std::move(entry), app);
  record_music_usage(result->model,
                     whole_seconds == 0 ? 1 : static_cast<std::uint32_t>(std::min<std::uint64_t>(whole_seconds, UINT32_MAX)));

  MusicGenerationResult answer{result->id, result->provider, result->model, {}, result->processing_time_ms};
  for (auto& clip : result->clips)
    answer.audio_clips.push_back({std::move(clip.base64_data), std::move(clip.format), clip.size_bytes, clip.index});
  return answer;
}

}  // namespace

std::string music_service_model(std::string_view provider) {
  if (provider == "lyria" || provider == "lyria_realtime") return "lyria-2";
  return std::string(provider);
}

std::expected<MusicGenerationResult, std::string> generate_music(state::AppState& state, shell::AppHandle& app,
                                                                 const MusicRequest& request) {
  if (auto client = state::active_trellion_client(state)) return generate_music_managed(*client, request);
  return generate_music_direct(state, app, request);
}

}  // namespace kestrune::commands::media
