/*
 * Starts and ends realtime sessions over HTTP, and translates between the SDK's records and the
 * JSON messages of the live socket. Outgoing, realtime_session_config builds the session.update
 * message and realtime_send writes text to the socket. Incoming, parse_realtime_event turns one
 * message into a typed event and never rejects input: whatever it does not recognise comes back as
 * Other.
 */
#include "trellion/sdk/realtime.h"

namespace trellion::sdk {

std::expected<Replied<RealtimeSession>, Error> start_realtime_session(const TrellionClient& client,
                                                                      const std::string& provider) {
  return post_with_retry<RealtimeSession>(client, "/tai/v1/realtime/session", RealtimeSessionRequest{provider});
}

std::expected<Replied<nlohmann::json>, Error> end_realtime_session(const TrellionClient& client,
                                                                   const std::string& session_id,
                                                                   std::uint64_t duration_seconds) {
  return post_with_retry<nlohmann::json>(client, "/tai/v1/realtime/end", RealtimeEndRequest{session_id, duration_seconds});
}

nlohmann::json realtime_session_config(const RealtimeConfig& config) {
  nlohmann::json session = {
      {"voice", config.voice},
      {"instructions", config.instructions},
      {"turn_detection", {{"type", "server_vad"}}},
      {"tools", nlohmann::json(config.tools)},
  };
  if (!config.model.empty()) session["model"] = config.model;
  // The model name selects the message form: "gpt-4o" or any name containing "realtime" takes the
  // first branch. The match is case-sensitive, and an empty model, left out of the session above,
  // takes the second.
  bool openai_form =
      config.model.find("gpt-") != std::string::npos || config.model.find("realtime") != std::string::npos;
  if (openai_form) {
    session["modalities"] = {"text", "audio"};
    session["input_audio_format"] = "pcm16";
    session["output_audio_format"] = "pcm16";
    // Doubled braces build an object, here {"model": ...}; the single braces used for the
    // modalities build an array of strings.
    session["input_audio_transcription"] = {{"model", "gpt-4o-mini-transcribe"}};
  } else {
    session["input_audio_transcription"] = {{"model", "grok-2-audio"}};
    // Only this form carries config.sample_rate, and the same format is used for both directions.
    nlohmann::json format = {{"format", {{"type", "audio/pcm"}, {"rate", config.sample_rate}}}};
    session["audio"] = {{"input", format}, {"output", format}};
  }
  return {{"type", "session.update"}, {"session", std::move(session)}};
}

namespace {

// The member when it is a string, else "".
std::string text_of(const nlohmann::json& message, const char* key) {
  auto found = message.find(key);
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Looks first at error.message, then at a top-level message, and settles for a fixed text, so a
// ServerError is never empty merely because a member is missing or not a string.
std::string error_message(const nlohmann::json& message) {
  if (auto error = message.find("error"); error != message.end() && error->is_object()) {
    if (auto inner = error->find("message"); inner != error->end() && inner->is_string()) return inner->get<std::string>();
  }
  if (auto top = message.find("message"); top != message.end() && top->is_string()) return top->get<std::string>();
  return "unknown error";
}

}  // namespace

RealtimeEvent parse_realtime_event(std::string_view text) {
  using namespace realtime_event;
  nlohmann::json message = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  // Text that is not JSON is wrapped as a JSON string, so the receiver of Other still sees what
  // arrived.
  if (message.is_discarded()) return Other{nlohmann::json(std::string(text))};
  auto type_member = message.is_object() ? message.find("type") : message.end();
  // The object test comes first, so the iterator is dereferenced only when it points at a real
  // member.
  if (!message.is_object() || type_member == message.end() || !type_member->is_string()) return Other{message};
  const std::string type = type_member->get<std::string>();

  if (type == "session.updated") return SessionUpdated{};
  // Two type names exist for the same audio and transcript events; both map to one event, so
  // callers need not know which form the server speaks.
  if (type == "response.audio.delta" || type == "response.output_audio.delta") return AudioDelta{text_of(message, "delta")};
  if (type == "response.audio_transcript.delta" || type == "response.output_audio_transcript.delta") {
    return TranscriptDelta{text_of(message, "delta"), "output"};
  }
  if (type == "response.audio_transcript.done" || type == "response.output_audio_transcript.done") {
    return TranscriptDone{text_of(message, "transcript"), "output"};
  }
  if (type == "conversation.item.input_audio_transcription.completed") {
    // The second field tells the speakers apart: "input" marks the transcript of incoming audio,
    // "output" that of the response.
    return TranscriptDone{text_of(message, "transcript"), "input"};
  }
  if (type == "input_audio_buffer.speech_started") return SpeechStarted{};
  if (type == "input_audio_buffer.speech_stopped") return SpeechStopped{};
  if (type == "response.function_call_arguments.done") {
    // The arguments stay unparsed text; a missing member becomes an empty string.
    return FunctionCall{text_of(message, "name"), text_of(message, "call_id"), text_of(message, "arguments")};
  }
  if (type == "response.done") return ResponseDone{};
  if (type == "error") return ServerError{error_message(message)};
  return Other{std::move(message)};
}

std::expected<void, Error> realtime_send(RealtimeSender& sender, std::string_view text) {
  // The lock is held during the whole send, so threads sharing one sender write their messages one
  // after another.
  std::lock_guard lock(sender.mutex_);
  auto sent = sender.socket_->send_text(text);
  if (!sent) return std::unexpected(Error::websocket(sent.error()));
  return {};
}

}  // namespace trellion::sdk
