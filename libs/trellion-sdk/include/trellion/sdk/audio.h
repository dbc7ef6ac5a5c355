#pragma once
// Speech to text, text to speech and music generation on the service. The replies come back
// with the response's request id and cost folded in where the body left them out.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "trellion/sdk/call.h"

namespace trellion::sdk {

struct SpeechToTextRequest {
  std::string model{};
  std::string audio_base64{};  // the whole recording, standard base64 with padding
  std::optional<std::string> filename{};
  std::optional<std::string> language{};
};
inline auto describe(records::For<SpeechToTextRequest> r) {
  return r.record("SpeechToTextRequest", r.required("model", &SpeechToTextRequest::model),
                  r.required("audio_base64", &SpeechToTextRequest::audio_base64),
                  r.omitted("filename", &SpeechToTextRequest::filename),
                  r.omitted("language", &SpeechToTextRequest::language));
}

struct TextToSpeechRequest {
  std::string model{};
  std::string text{};
  std::optional<std::string> voice{};
  std::optional<std::string> format{};
  std::optional<double> speed{};  // not finite: written as null
};
inline auto describe(records::For<TextToSpeechRequest> r) {
  return r.record("TextToSpeechRequest", r.required("model", &TextToSpeechRequest::model),
                  r.required("text", &TextToSpeechRequest::text), r.omitted("voice", &TextToSpeechRequest::voice),
                  r.omitted("format", &TextToSpeechRequest::format), r.omitted("speed", &TextToSpeechRequest::speed));
}

struct ServiceMusicRequest {
  std::string model{};
  std::string prompt{};
  std::optional<std::int32_t> duration_seconds{};
};
inline auto describe(records::For<ServiceMusicRequest> r) {
  return r.record("ServiceMusicRequest", r.required("model", &ServiceMusicRequest::model),
                  r.required("prompt", &ServiceMusicRequest::prompt),
                  r.omitted("duration_seconds", &ServiceMusicRequest::duration_seconds));
}

struct SpeechToTextResponse {
  std::string text{};
  std::string model{};
  std::int64_t cost_ticks = 0;
  std::string request_id{};
};
inline auto describe(records::For<SpeechToTextResponse> r) {
  return r.record("SpeechToTextResponse", r.required("text", &SpeechToTextResponse::text),
                  r.required("model", &SpeechToTextResponse::model),
                  r.defaulted("cost_ticks", &SpeechToTextResponse::cost_ticks),
                  r.defaulted("request_id", &SpeechToTextResponse::request_id));
}

struct TextToSpeechResponse {
  std::string audio_base64{};
  std::string format{};
  std::int64_t size_bytes = 0;
  std::string model{};
  std::int64_t cost_ticks = 0;
  std::string request_id{};
};
inline auto describe(records::For<TextToSpeechResponse> r) {
  return r.record("TextToSpeechResponse", r.required("audio_base64", &TextToSpeechResponse::audio_base64),
                  r.required("format", &TextToSpeechResponse::format),
                  r.required("size_bytes", &TextToSpeechResponse::size_bytes),
                  r.required("model", &TextToSpeechResponse::model),
                  r.defaulted("cost_ticks", &TextToSpeechResponse::cost_ticks),
                  r.defaulted("request_id", &TextToSpeechResponse::request_id));
}

struct MusicClip {
  std::string base64{};
  std::string format{};
  std::int64_t size_bytes = 0;
  std::int32_t index = 0;
};
inline auto describe(records::For<MusicClip> r) {
  return r.record("MusicClip", r.required("base64", &MusicClip::base64), r.defaulted("format", &MusicClip::format),
                  r.defaulted("size_bytes", &MusicClip::size_bytes), r.defaulted("index", &MusicClip::index));
}

struct MusicResponse {
  std::vector<MusicClip> audio_clips{};
  std::string model{};
  std::int64_t cost_ticks = 0;
  std::string request_id{};
};
inline auto describe(records::For<MusicResponse> r) {
  return r.record("MusicResponse", r.defaulted("audio_clips", &MusicResponse::audio_clips),
                  r.defaulted("model", &MusicResponse::model), r.defaulted("cost_ticks", &MusicResponse::cost_ticks),
                  r.defaulted("request_id", &MusicResponse::request_id));
}

// POST /tai/v1/audio/stt, retrying.
std::expected<SpeechToTextResponse, Error> speech_to_text(const TrellionClient& client,
                                                          const SpeechToTextRequest& request);
// POST /tai/v1/audio/tts, retrying.
std::expected<TextToSpeechResponse, Error> text_to_speech(const TrellionClient& client,
                                                          const TextToSpeechRequest& request);
// POST /tai/v1/audio/music, retrying.
std::expected<MusicResponse, Error> generate_music(const TrellionClient& client, const ServiceMusicRequest& request);

}  // namespace trellion::sdk
