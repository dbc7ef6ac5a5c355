#pragma once
// text_to_speech: one text spoken into one audio file, on the maker's service or the speech
// toolkit with the user's OpenAI or Gemini key.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "records/records.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::media {

struct TtsRequest {
  std::string text;
  std::string provider;
  std::optional<std::string> model;
  std::string voice = "alloy";
  float speed = 1.0F;
  std::string format = "mp3";
  std::optional<std::string> instructions;
};
inline auto describe(records::For<TtsRequest> r) {
  using R = TtsRequest;
  return r.record("TtsRequest", r.required("text", &R::text), r.required("provider", &R::provider),
                  r.defaulted("model", &R::model), r.defaulted("voice", &R::voice), r.defaulted("speed", &R::speed),
                  r.defaulted("format", &R::format), r.defaulted("instructions", &R::instructions));
}
struct TtsRequestArgs {
  TtsRequest request;
};
inline auto describe(records::For<TtsRequestArgs> r) {
  return r.record("TtsRequestArgs", r.required("request", &TtsRequestArgs::request));
}

struct SpeechResult {
  std::string audio_base64;
  std::string format;
  std::uint64_t size_bytes = 0;
  std::string provider;
  std::string model;
};
inline auto describe(records::For<SpeechResult> r) {
  using R = SpeechResult;
  return r.record("SpeechResult", r.required("audioBase64", &R::audio_base64), r.required("format", &R::format),
                  r.required("sizeBytes", &R::size_bytes), r.required("provider", &R::provider),
                  r.required("model", &R::model));
}

// The tool-log price of one byte of text for a model.
double tts_price_per_character(std::string_view model);

std::expected<SpeechResult, std::string> text_to_speech(state::AppState& state, shell::AppHandle& app,
                                                        const TtsRequest& request);

}  // namespace kestrune::commands::media
