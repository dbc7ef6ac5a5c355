// The reader of a managed voice session: each server message goes to the page as "voice-event";
// at the end the session is closed on the service with its length.
#include "commands/voice/voice_events.h"
#include "commands/voice/voice_session.h"
#include "shell/app_handle.h"

namespace kestrune::commands::voice {

nlohmann::json managed_event_payload(std::string_view message) {
  namespace ev = ::trellion::sdk::realtime_event;
  const auto event = ::trellion::sdk::parse_realtime_event(message);
  return std::visit(
      [](const auto& e) -> nlohmann::json {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, ev::SessionUpdated>) return {{"type", "session.created"}};
        if constexpr (std::is_same_v<T, ev::AudioDelta>) return {{"type", "response.audio.delta"}, {"delta", e.delta}};
        if constexpr (std::is_same_v<T, ev::TranscriptDelta>)
          return {{"type", "response.audio_transcript.delta"}, {"delta", e.text}};
        if constexpr (std::is_same_v<T, ev::TranscriptDone>) {
          if (e.role == "input")
            return {{"type", "conversation.item.input_audio_transcription.completed"}, {"transcript", e.text}};
          return {{"type", "response.audio_transcript.done"}, {"transcript", e.text}};
        }
        if constexpr (std::is_same_v<T, ev::SpeechStarted>) return {{"type", "input_audio_buffer.speech_started"}};
        if constexpr (std::is_same_v<T, ev::SpeechStopped>) return {{"type", "input_audio_buffer.speech_stopped"}};
        if constexpr (std::is_same_v<T, ev::FunctionCall>)
          return {{"type", "response.function_call_arguments.done"},
                  {"call_id", e.call_id},
                  {"name", e.name},
                  {"arguments", e.arguments}};
        if constexpr (std::is_same_v<T, ev::ResponseDone>) return {{"type", "response.done"}};
        if constexpr (std::is_same_v<T, ev::ServerError>) return {{"type", "error"}, {"error", {{"message", e.message}}}};
        if constexpr (std::is_same_v<T, ev::Other>) return e.message;
      },
      event);
}

void voice_session_task(ManagedTaskInputs inputs) {
  const auto started = std::chrono::steady_clock::now();
  const auto forward = [&inputs](const net::WsMessage& message) {
    if (message.text) shell::emit(*inputs.app, kManagedEvent, managed_event_payload(message.data));
  };
  // Forwarding waits on nothing: it runs on the connection's thread as each message arrives.
  const net::WsArrival on_arrival = [&inputs, &forward](const net::WsMessage& message) {
    if (inputs.stop.stop_requested()) return false;
    forward(message);
    return true;
  };
  while (true) {
    auto message = inputs.socket->receive(std::chrono::hours(24), inputs.stop, on_arrival);
    if (inputs.stop.stop_requested()) return;  // aborted: no end request, the slot is the aborter's
    if (!message) {
      if (message.error().kind == net::WsErrorKind::Timeout) continue;
      break;
    }
    forward(*message);
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  (void)::trellion::sdk::end_realtime_session(*inputs.client, inputs.session_id,
                                              static_cast<std::uint64_t>(std::max<std::int64_t>(0, seconds.count())));
  if (inputs.stop.stop_requested()) return;
  std::lock_guard lock(inputs.voice_state->sdk_session->mutex);
  inputs.voice_state->sdk_session->sender.reset();
}

}  // namespace kestrune::commands::voice
