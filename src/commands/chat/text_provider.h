#pragma once
// The chat request's provider name as one of the six providers the chat speaks to.

#include <expected>
#include <string>
#include <string_view>

namespace kestrune::commands::chat {

enum class TextProvider { Claude, DeepSeek, Gemini, Xai, OpenAi, Vertex };

// Compared after full Unicode lower-casing, nothing trimmed; otherwise
// "Unknown text provider: " and the lower-cased name.
std::expected<TextProvider, std::string> parse_text_provider(std::string_view name);

}  // namespace kestrune::commands::chat
