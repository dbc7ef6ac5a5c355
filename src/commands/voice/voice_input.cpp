// Text and audio from the page, and a function result the page sends itself.
#include "commands/voice/voice_session.h"

namespace kestrune::commands::voice {
namespace {

const nlohmann::json& text_response_request() {
  static const nlohmann::json request{{"type", "response.create"}, {"response", {{"modalities", {"text", "audio"}}}}};
  return request;
}

nlohmann::json text_item(std::string_view text) {
  return {{"type", "conversation.item.create"},
          {"item",
           {{"type", "message"},
            {"role", "user"},
            {"content", nlohmann::json::array({{{"type", "input_text"}, {"text", text}}})}}}};
}

}  // namespace

std::expected<void, std::string> voice_send_text(VoiceState& voice_state, std::string_view text) {
  {
    std::lock_guard lock(voice_state.sdk_session->mutex);
    if (auto& sender = voice_state.sdk_session->sender) {
      if (auto sent = ::trellion::sdk::realtime_send(*sender, text_item(text).dump()); !sent)
        return std::unexpected("Failed to send text: " + sent.error().text());
      if (auto sent = ::trellion::sdk::realtime_send(*sender, text_response_request().dump()); !sent)
        return std::unexpected("Failed to send text: " + sent.error().text());
      return {};
    }
  }
  std::lock_guard lock(voice_state.ws_sender->mutex);
  auto& socket = voice_state.ws_sender->socket;
  if (!socket) return std::unexpected(std::string("No active voice session"));
  const auto timeout = voice_endpoints().send_timeout;
  if (auto sent = socket->send_text(text_item(text).dump(), timeout); !sent)
    return std::unexpected("Failed to send text item: " + sent.error().message);
  if (auto sent = socket->send_text(text_response_request().dump(), timeout); !sent)
    return std::unexpected("Failed to request response: " + sent.error().message);
  return {};
}

std::expected<void, std::string> voice_send_audio(VoiceState& voice_state, std::string_view audio) {
  const std::string message = nlohmann::json{{"type", "input_audio_buffer.append"}, {"audio", audio}}.dump();
  {
    std::lock_guard lock(voice_state.sdk_session->mutex);
    if (auto& sender = voice_state.sdk_session->sender) {
      if (auto sent = ::trellion::sdk::realtime_send(*sender, message); !sent)
        return std::unexpected("Failed to send audio: " + sent.error().text());
      return {};
    }
  }
  std::lock_guard lock(voice_state.ws_sender->mutex);
  auto& socket = voice_state.ws_sender->socket;
  if (!socket) return std::unexpected(std::string("No active voice session"));
  if (auto sent = socket->send_text(message, voice_endpoints().send_timeout); !sent)
    return std::unexpected("Failed to send audio: " + sent.error().message);
  return {};
}

std::expected<void, std::string> voice_send_function_result(VoiceState& voice_state, std::string_view call_id,
                                                            std::string_view output) {
  std::lock_guard lock(voice_state.ws_sender->mutex);
  auto& socket = voice_state.ws_sender->socket;
  if (!socket) return std::unexpected(std::string("No active voice session"));
  const auto timeout = voice_endpoints().send_timeout;
  if (auto sent = socket->send_text(function_output_message(call_id, output), timeout); !sent)
    return std::unexpected("Failed to send function result: " + sent.error().message);
  if (auto sent = socket->send_text(R"({"type":"response.create"})", timeout); !sent)
    return std::unexpected("Failed to request continuation: " + sent.error().message);
  return {};
}

}  // namespace kestrune::commands::voice
