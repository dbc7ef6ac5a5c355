#pragma once
// The payload of "chat-media-generated": one generated image, video or audio for the page.

#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"
#include "shell/event.h"

namespace kestrune::commands::chat {

inline constexpr std::string_view kChatMediaGeneratedEvent = "chat-media-generated";

struct ChatMediaGenerated {
  std::string media_type;  // "image", "video" or "audio"
  std::string base64_data;
  std::string format;
  std::string prompt;
  std::optional<std::string> revised_prompt;
  std::optional<std::string> model;
};
// revisedPrompt and model are written as null when absent, never left out.
inline auto describe(records::For<ChatMediaGenerated> r) {
  using M = ChatMediaGenerated;
  return r.record("ChatMediaGenerated", r.required("mediaType", &M::media_type),
                  r.required("base64Data", &M::base64_data), r.required("format", &M::format),
                  r.required("prompt", &M::prompt), r.optional("revisedPrompt", &M::revised_prompt),
                  r.optional("model", &M::model));
}
inline constexpr shell::PageEvent<ChatMediaGenerated> kChatMediaGenerated{kChatMediaGeneratedEvent};

}  // namespace kestrune::commands::chat
