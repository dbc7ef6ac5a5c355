#include "commands/chat/text_provider.h"

#include "commands/activity_log/lowercase.h"

namespace kestrune::commands::chat {

std::expected<TextProvider, std::string> parse_text_provider(std::string_view name) {
  std::string lower = activity_log::lowercase(name);
  if (lower == "claude") return TextProvider::Claude;
  if (lower == "deepseek") return TextProvider::DeepSeek;
  if (lower == "gemini") return TextProvider::Gemini;
  if (lower == "xai" || lower == "grok") return TextProvider::Xai;
  if (lower == "openai") return TextProvider::OpenAi;
  if (lower == "vertex") return TextProvider::Vertex;
  return std::unexpected("Unknown text provider: " + lower);
}

}  // namespace kestrune::commands::chat
