#include "base/http_reason.h"
#include "base/utf8.h"
#include "tool_stt/stt.h"

namespace stt {

using tool_error::ToolError;

tool_error::ToolResult<void> validate_response_format(std::string_view format) {
  for (std::string_view known : {"json", "text", "srt", "verbose_json", "vtt"})
    if (format == known) return {};
  return std::unexpected(ToolError::invalid_input("Unsupported response format '" + std::string(format) +
                                                  "'. Must be one of: json, text, srt, verbose_json, vtt"));
}

tool_error::ToolResult<std::string> resolve_api_key(const std::optional<std::string>& api_key) {
  if (api_key && !api_key->empty()) return *api_key;
  if (auto value = kestrune::base::utf8_env("OPENAI_API_KEY")) return *value;
  return std::unexpected(ToolError::invalid_input("No API key provided. Set OPENAI_API_KEY or pass api_key in input."));
}

std::string_view audio_mime_type(std::string_view filename) {
  const auto dot = filename.rfind('.');
  std::string extension(dot == std::string_view::npos ? filename : filename.substr(dot + 1));
  if (extension.empty()) return "application/octet-stream";
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (extension == "mp3" || extension == "mpeg" || extension == "mpga") return "audio/mpeg";
  if (extension == "mp4" || extension == "m4a") return "audio/mp4";
  if (extension == "wav") return "audio/wav";
  if (extension == "ogg" || extension == "oga") return "audio/ogg";
  if (extension == "webm") return "audio/webm";
  if (extension == "flac") return "audio/flac";
  return "application/octet-stream";
}

tool_error::ToolResult<std::string> parse_response(std::string_view body, std::string_view format, int status) {
  if (format != "json" && format != "verbose_json") return std::string(body);
  auto reply = kestrune::records::from_text<WhisperJsonResponse>(body);
  if (!reply) {
    return std::unexpected(ToolError::parse("Failed to parse Whisper JSON response: " +
                                            kestrune::base::not_understood_text(status, body)));
  }
  return std::move(reply->text);
}

}  // namespace stt
