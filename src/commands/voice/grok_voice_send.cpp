#include "commands/voice/grok_voice_send.h"

#include "base/logger.h"
#include "state/app_state.h"
#include "tool_grok_voice/grok_voice.h"

namespace kestrune::commands::voice {

std::expected<VoiceResponse, std::string> grok_voice_send(const VoiceRequest& request, state::AppState& state) {
  auto log = base::logger_for("kestrune_lib::commands::voice");
  log->info("[Voice] Received text request: {}", request.text);
  const auto key = state.xai_api_key->get();
  if (!key) {
    log->error("[Voice] No xAI API key configured");
    return std::unexpected(std::string("xAI API key not configured. Please add it in Settings."));
  }
  log->info("[Voice] Calling GrokVoiceTool::execute...");
  auto output = grok_voice::GrokVoiceTool().execute({request.text, request.voice, request.instructions, std::nullopt, key});
  if (!output) {
    const std::string text = output.error().display();
    log->error("[Voice] Tool execution failed: {}", text);
    return std::unexpected(text);
  }
  log->info("[Voice] Received output - text length: {}, model: {}", output->text.size(), output->model);
  if (output->text.empty()) log->warn("[Voice] API returned empty text response");
  return VoiceResponse{std::move(output->text), std::move(output->transcript), std::move(output->function_calls),
                       std::move(output->model)};
}

}  // namespace kestrune::commands::voice
