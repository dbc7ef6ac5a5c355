#pragma once
// Speech into text: speech_to_text for audio the page holds as base64 (the speech toolkit, or the
// maker's service), and transcribe_audio_file for a file on disk, with timed segments for the
// video editor.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::media {

struct SttRequest {
  std::string audio_base64;
  std::string filename;
  // The model id chosen; empty: whisper-1 while OpenAI serves it, then the replacement OpenAI names.
  std::string model;
  std::optional<std::string> language;
  std::optional<float> temperature;
  std::string format = "text";
};
inline auto describe(records::For<SttRequest> r) {
  using R = SttRequest;
  return r.record("SttRequest", r.required("audioBase64", &R::audio_base64), r.required("filename", &R::filename),
                  r.defaulted("model", &R::model), r.defaulted("language", &R::language),
                  r.defaulted("format", &R::format), r.defaulted("temperature", &R::temperature));
}
struct SttRequestArgs {
  SttRequest request;
};
inline auto describe(records::For<SttRequestArgs> r) {
  return r.record("SttRequestArgs", r.required("request", &SttRequestArgs::request));
}

struct SttResult {
  std::string text;
  std::string format;
  std::string model;
};
inline auto describe(records::For<SttResult> r) {
  return r.record("SttResult", r.required("text", &SttResult::text), r.required("format", &SttResult::format),
                  r.required("model", &SttResult::model));
}

struct TranscriptionSegment {
  std::uint32_t id = 0;
  double start = 0;
  double end = 0;
  std::string text;
};
inline auto describe(records::For<TranscriptionSegment> r) {
  using S = TranscriptionSegment;
  return r.record("TranscriptionSegment", r.required("id", &S::id), r.required("start", &S::start),
                  r.required("end", &S::end), r.required("text", &S::text));
}
struct TranscriptionResult {
  std::string text;
  std::vector<TranscriptionSegment> segments;
  std::string model;
  // Why the segments are missing, in words for the page: none while segments are offered.
  std::optional<std::string> notice;
};
inline auto describe(records::For<TranscriptionResult> r) {
  return r.record("TranscriptionResult", r.required("text", &TranscriptionResult::text),
                  r.required("segments", &TranscriptionResult::segments),
                  r.required("model", &TranscriptionResult::model),
                  r.omitted("notice", &TranscriptionResult::notice));
}
struct TranscribeFileArgs {
  std::string file_path;
};
inline auto describe(records::For<TranscribeFileArgs> r) {
  return r.record("TranscribeFileArgs", r.required("filePath", &TranscribeFileArgs::file_path));
}

std::expected<SttResult, std::string> speech_to_text(state::AppState& state, shell::AppHandle& app,
                                                     const SttRequest& request);
std::expected<TranscriptionResult, std::string> transcribe_audio_file(state::AppState& state, shell::AppHandle& app,
                                                                      const std::string& file_path);
// The same on `day` ("YYYY-MM-DD", UTC): the model and form asked of OpenAI follow what it serves
// that day.
std::expected<TranscriptionResult, std::string> transcribe_audio_file_on(state::AppState& state,
                                                                         shell::AppHandle& app,
                                                                         const std::string& file_path,
                                                                         std::string_view day);

}  // namespace kestrune::commands::media
