#pragma once
// Realtime voice sessions: the session start and end on the service, the "session.update"
// settings message, the parser of the server's messages and the locked send. The voice
// subsystem owns the WebSocket itself and hands its sending half in as a RealtimeSocket.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellion/sdk/call.h"

namespace trellion::sdk {

struct RealtimeSession {
  std::string provider{};
  std::string url{};
  std::string session_id{};
  std::string ephemeral_token{};
  std::string signed_url{};
};
inline auto describe(records::For<RealtimeSession> r) {
  return r.record("RealtimeSession", r.defaulted("provider", &RealtimeSession::provider),
                  r.defaulted("url", &RealtimeSession::url), r.defaulted("session_id", &RealtimeSession::session_id),
                  r.defaulted("ephemeral_token", &RealtimeSession::ephemeral_token),
                  r.defaulted("signed_url", &RealtimeSession::signed_url));
}

struct RealtimeSessionRequest {
  std::string provider{};
};
inline auto describe(records::For<RealtimeSessionRequest> r) {
  return r.record("RealtimeSessionRequest", r.required("provider", &RealtimeSessionRequest::provider));
}

struct RealtimeEndRequest {
  std::string session_id{};
  std::uint64_t duration_seconds = 0;
};
inline auto describe(records::For<RealtimeEndRequest> r) {
  return r.record("RealtimeEndRequest", r.required("session_id", &RealtimeEndRequest::session_id),
                  r.required("duration_seconds", &RealtimeEndRequest::duration_seconds));
}

// POST /tai/v1/realtime/session with {"provider": ...}, retrying.
std::expected<Replied<RealtimeSession>, Error> start_realtime_session(const TrellionClient& client,
                                                                      const std::string& provider);
// POST /tai/v1/realtime/end with {"session_id": ..., "duration_seconds": ...}, retrying; the reply
// is any JSON value.
std::expected<Replied<nlohmann::json>, Error> end_realtime_session(const TrellionClient& client,
                                                                   const std::string& session_id,
                                                                   std::uint64_t duration_seconds = 0);

struct RealtimeConfig {
  std::string model{};
  std::string voice{};
  std::string instructions{};
  std::vector<nlohmann::json> tools{};
  std::uint32_t sample_rate = 0;
};

// The "session.update" message: the OpenAI form for models whose id holds "gpt-" or "realtime",
// the raw-PCM form otherwise. Written, like every free-form value, with sorted keys.
nlohmann::json realtime_session_config(const RealtimeConfig& config);

namespace realtime_event {
struct SessionUpdated {};
struct AudioDelta {
  std::string delta{};
};
struct TranscriptDelta {
  std::string text{};
  std::string role{};
};
struct TranscriptDone {
  std::string text{};
  std::string role{};
};
struct SpeechStarted {};
struct SpeechStopped {};
struct FunctionCall {
  std::string name{};
  std::string call_id{};
  std::string arguments{};  // the arguments as the text the server sent, not decoded
};
struct ResponseDone {};
struct ServerError {
  std::string message{};
};
struct Other {
  nlohmann::json message;
};
}  // namespace realtime_event

using RealtimeEvent =
    std::variant<realtime_event::SessionUpdated, realtime_event::AudioDelta, realtime_event::TranscriptDelta,
                 realtime_event::TranscriptDone, realtime_event::SpeechStarted, realtime_event::SpeechStopped,
                 realtime_event::FunctionCall, realtime_event::ResponseDone, realtime_event::ServerError,
                 realtime_event::Other>;

// Never fails: anything it does not recognise is the Other kind.
RealtimeEvent parse_realtime_event(std::string_view text);

// The sending half of a session's WebSocket.
class RealtimeSocket {
 public:
  virtual ~RealtimeSocket() = default;
  // Sends one text frame; the WebSocket library's description on failure.
  virtual std::expected<void, std::string> send_text(std::string_view text) = 0;
};

// The sending half behind its own lock, shared by the tasks of one session.
class RealtimeSender {
 public:
  explicit RealtimeSender(std::unique_ptr<RealtimeSocket> socket) : socket_(std::move(socket)) {}

 private:
  friend std::expected<void, Error> realtime_send(RealtimeSender& sender, std::string_view text);
  std::mutex mutex_{};
  std::unique_ptr<RealtimeSocket> socket_{};
};

// Sends the text unchanged as one frame under the sender's lock; frames of several tasks never
// interleave.
std::expected<void, Error> realtime_send(RealtimeSender& sender, std::string_view text);

}  // namespace trellion::sdk
