#pragma once
// Speech to text: the response formats, the key lookup, the upload's MIME type, the reading of the
// reply, and the tool that posts one clip as a multipart form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"
#include "tool_error/tool_error.h"

namespace stt {

// The reply of the two JSON formats; every other member (language, duration, segments, words)
// is skipped.
struct WhisperJsonResponse {
  std::string text;
};
inline auto describe(kestrune::records::For<WhisperJsonResponse> r) {
  return r.record("WhisperJsonResponse", r.required("text", &WhisperJsonResponse::text));
}

// "json", "text", "srt", "verbose_json", "vtt", exactly.
tool_error::ToolResult<void> validate_response_format(std::string_view format);
// The input's key when present and not empty, else OPENAI_API_KEY.
tool_error::ToolResult<std::string> resolve_api_key(const std::optional<std::string>& api_key);
// From the file name's last extension, ASCII case ignored; "application/octet-stream" otherwise.
std::string_view audio_mime_type(std::string_view filename);
// The JSON formats' "text", or the body unchanged. A JSON reply that is not one fails with its
// `status` and that it was not understood.
tool_error::ToolResult<std::string> parse_response(std::string_view body, std::string_view format, int status);

// The PCM bytes behind a 44-byte RIFF/WAVE header.
std::string pcm_to_wav(std::string_view pcm, std::uint32_t sample_rate, std::uint16_t channels,
                       std::uint16_t bits_per_sample);

struct SttInput {
  std::string audio;  // standard base64
  std::string filename;
  // The model id chosen; empty: whisper-1 while OpenAI serves it, then the replacement OpenAI
  // names. One OpenAI retired goes out as the replacement it names. A form with timings asked of no model, or of
  // the model that gives them, goes to that model while OpenAI serves it, and is refused in words
  // from its shutdown.
  std::string model;
  std::string response_format = "text";
  std::optional<std::string> language;
  std::optional<std::string> api_key;
  std::optional<std::string> base_url;
  std::optional<float> temperature;
  // The day ("YYYY-MM-DD", UTC) the catalogue is read for; absent: the clock's.
  std::optional<std::string> today;
};

struct SttOutput {
  std::string text;
  std::string response_format;
  std::string model;
};

// The public transcription host, a setting (tests aim it at a loopback fake).
std::string default_base_url();
void set_default_base_url(std::string url);

// The model an input sends on its day: its own (a retired one as its replacement), else the
// default; a form with timings asked of neither or of the model that gives them, that model.
std::string sent_model(const SttInput& input);

// "srt", "verbose_json" and "vtt": the forms with timings, which OpenAI's other transcription
// models refuse.
bool timed_format(std::string_view format);
// OpenAI's transcription model that answers in those forms, while it serves one on `day`
// ("YYYY-MM-DD", UTC); nothing once none does.
std::optional<std::string> timed_model(std::string_view day);
// From that day, what ended and when, in words ("OpenAI shut down whisper-1, its one transcription
// model that answered with timings, on 2027-02-26"); nothing while a model gives them.
std::optional<std::string> timed_model_gone(std::string_view day);

class SttTool {
 public:
  static tool_error::ToolResult<SttOutput> execute(const SttInput& input);
};

}  // namespace stt
