#include <nlohmann/json.hpp>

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

tool_error::ToolResult<std::string> parse_response(std::string_view body, std::string_view format) {
  if (format != "json" && format != "verbose_json") return std::string(body);
  auto fail = [](const std::string& fault) {
    return std::unexpected(ToolError::parse("Failed to parse Whisper JSON response: " + fault));
  };
  // A member named twice is a fault, so the document is read with a callback that sees every key.
  int text_members = 0;
  nlohmann::json::parser_callback_t count = [&](int level, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && level == 1 && parsed == "text") ++text_members;
    return true;
  };
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(body, count);
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
  if (!document.is_object()) return fail("expected a JSON object");
  if (text_members > 1) return fail("duplicate field `text`");
  if (!document.contains("text")) return fail("missing field `text`");
  if (!document["text"].is_string()) return fail("invalid type for `text`: expected a string");
  return document["text"].get<std::string>();
}

}  // namespace stt
