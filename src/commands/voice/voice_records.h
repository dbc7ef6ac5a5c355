#pragma once
// The argument and answer records of the voice commands.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/voice/voice_session_config.h"
#include "records/records.h"

namespace kestrune::commands::voice {

struct VoiceStartArgs {
  VoiceSessionConfig config;
};
inline auto describe(records::For<VoiceStartArgs> r) {
  return r.record("VoiceStartArgs", r.required("config", &VoiceStartArgs::config));
}

struct VoiceTextArgs {
  std::string text;
};
inline auto describe(records::For<VoiceTextArgs> r) {
  return r.record("VoiceTextArgs", r.required("text", &VoiceTextArgs::text));
}

struct VoiceAudioArgs {
  std::string audio;
};
inline auto describe(records::For<VoiceAudioArgs> r) {
  return r.record("VoiceAudioArgs", r.required("audio", &VoiceAudioArgs::audio));
}

struct VoiceFunctionResultArgs {
  std::string call_id;
  std::string output;
};
inline auto describe(records::For<VoiceFunctionResultArgs> r) {
  return r.record("VoiceFunctionResultArgs", r.required("callId", &VoiceFunctionResultArgs::call_id),
                  r.required("output", &VoiceFunctionResultArgs::output));
}

struct VoiceSandboxArgs {
  std::string sandbox_path;
};
inline auto describe(records::For<VoiceSandboxArgs> r) {
  return r.record("VoiceSandboxArgs", r.required("sandboxPath", &VoiceSandboxArgs::sandbox_path));
}

struct VoiceTranscriptArgs {
  std::string sandbox_path;
  std::string session_id;
};
inline auto describe(records::For<VoiceTranscriptArgs> r) {
  return r.record("VoiceTranscriptArgs", r.required("sandboxPath", &VoiceTranscriptArgs::sandbox_path),
                  r.required("sessionId", &VoiceTranscriptArgs::session_id));
}

struct VoiceRequest {
  std::string text;
  std::optional<std::string> voice;
  std::optional<std::string> instructions;
};
inline auto describe(records::For<VoiceRequest> r) {
  return r.record("VoiceRequest", r.required("text", &VoiceRequest::text), r.defaulted("voice", &VoiceRequest::voice),
                  r.defaulted("instructions", &VoiceRequest::instructions));
}

struct GrokVoiceArgs {
  VoiceRequest request;
};
inline auto describe(records::For<GrokVoiceArgs> r) {
  return r.record("GrokVoiceArgs", r.required("request", &GrokVoiceArgs::request));
}

struct VoiceResponse {
  std::string text;
  std::optional<std::string> audio_transcript;  // written as null when none
  std::vector<nlohmann::json> tool_calls;
  std::string model;
};
inline auto describe(records::For<VoiceResponse> r) {
  return r.record("VoiceResponse", r.required("text", &VoiceResponse::text),
                  r.optional("audioTranscript", &VoiceResponse::audio_transcript),
                  r.required("toolCalls", &VoiceResponse::tool_calls), r.required("model", &VoiceResponse::model));
}

}  // namespace kestrune::commands::voice
