#pragma once
// The events of a voice session toward the page, each with its keys in the order they were always
// written. Text that is not UTF-8 is written with U+FFFD in place of its bad bytes.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/records.h"
#include "shell/event.h"

namespace kestrune::commands::voice {

struct VoiceSpeech {
  bool speaking = false;
};
inline auto describe(records::For<VoiceSpeech> r) {
  return r.record("VoiceSpeech", r.required("speaking", &VoiceSpeech::speaking));
}
struct VoiceTranscriptDone {
  std::string source;  // "input" (the user) or "output" (the model)
  std::string transcript;
};
inline auto describe(records::For<VoiceTranscriptDone> r) {
  using E = VoiceTranscriptDone;
  return r.record("VoiceTranscriptDone", r.required("source", &E::source), r.required("transcript", &E::transcript));
}
struct VoiceTranscriptDelta {
  std::string delta;
  std::string source;
};
inline auto describe(records::For<VoiceTranscriptDelta> r) {
  using E = VoiceTranscriptDelta;
  return r.record("VoiceTranscriptDelta", r.required("delta", &E::delta), r.required("source", &E::source));
}
struct VoiceAudioDelta {
  std::string delta;  // base64 audio
};
inline auto describe(records::For<VoiceAudioDelta> r) {
  return r.record("VoiceAudioDelta", r.required("delta", &VoiceAudioDelta::delta));
}
struct VoiceFunctionCall {
  std::string name;
  std::string call_id;
  std::string arguments;
  std::string status;
};
inline auto describe(records::For<VoiceFunctionCall> r) {
  using E = VoiceFunctionCall;
  return r.record("VoiceFunctionCall", r.required("name", &E::name), r.required("callId", &E::call_id),
                  r.required("arguments", &E::arguments), r.required("status", &E::status));
}
struct VoiceToolResult {
  std::string call_id;
  std::string name;
  std::string result;
  std::string status;  // "completed", "blocked" or "denied"
};
inline auto describe(records::For<VoiceToolResult> r) {
  using E = VoiceToolResult;
  return r.record("VoiceToolResult", r.required("callId", &E::call_id), r.required("name", &E::name),
                  r.required("result", &E::result), r.required("status", &E::status));
}
struct VoicePermissionRequest {
  std::string request_id;
  std::string tool_name;
  std::string description;
  std::string preview;
  bool high_risk = false;
  std::optional<std::string> diff;  // always null: a voice call shows no diff
};
inline auto describe(records::For<VoicePermissionRequest> r) {
  using E = VoicePermissionRequest;
  return r.record("VoicePermissionRequest", r.required("requestId", &E::request_id),
                  r.required("toolName", &E::tool_name), r.required("description", &E::description),
                  r.required("preview", &E::preview), r.required("highRisk", &E::high_risk),
                  r.required("diff", &E::diff));
}
struct VoiceError {
  std::string message;
};
inline auto describe(records::For<VoiceError> r) { return r.record("VoiceError", r.required("message", &VoiceError::message)); }

inline constexpr shell::PageEvent<void> kSessionStarted{"voice-session-started"};
inline constexpr shell::PageEvent<void> kSessionReady{"voice-session-ready"};
inline constexpr shell::PageEvent<void> kSessionStopped{"voice-session-stopped"};
inline constexpr shell::PageEvent<void> kResponseDone{"voice-response-done"};
inline constexpr shell::PageEvent<VoiceSpeech> kSpeech{"voice-speech"};
inline constexpr shell::PageEvent<VoiceTranscriptDone> kTranscriptDone{"voice-transcript-done"};
inline constexpr shell::PageEvent<VoiceTranscriptDelta> kTranscriptDelta{"voice-transcript-delta"};
inline constexpr shell::PageEvent<VoiceAudioDelta> kAudioDelta{"voice-audio-delta"};
inline constexpr shell::PageEvent<VoiceFunctionCall> kFunctionCall{"voice-function-call"};
inline constexpr shell::PageEvent<VoiceToolResult> kToolResult{"voice-tool-result"};
inline constexpr shell::PageEvent<VoicePermissionRequest> kPermissionRequest{"voice-permission-request"};
inline constexpr shell::PageEvent<VoiceError> kError{"voice-error"};
// The service's "rate_limits" as it sent them (null when it sent none).
inline constexpr shell::PageEvent<nlohmann::json> kRateLimits{"voice-rate-limits"};
// The managed road's server events, passed on in the direct road's own event form.
inline constexpr shell::PageEvent<nlohmann::json> kManagedEvent{"voice-event"};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {
    shell::declared(kSessionStarted), shell::declared(kSessionReady),    shell::declared(kSessionStopped),
    shell::declared(kResponseDone),   shell::declared(kSpeech),          shell::declared(kTranscriptDone),
    shell::declared(kTranscriptDelta), shell::declared(kAudioDelta),     shell::declared(kFunctionCall),
    shell::declared(kToolResult),     shell::declared(kPermissionRequest), shell::declared(kError),
    shell::declared(kRateLimits),     shell::declared(kManagedEvent),
};

}  // namespace kestrune::commands::voice
