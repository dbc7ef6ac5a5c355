#pragma once
// Payload of "agent-media-generated": an image or video a tool or hook produced during a run.

#include <optional>
#include <string>

#include "records/records.h"
#include "shell/event.h"

namespace kestrune::commands::agent::support {

struct MediaGenerated {
  std::string tool_call_id;
  std::string media_type;
  std::string base64_data;
  std::string format;
  std::string prompt;
  std::optional<std::string> revised_prompt;  // written null when none
};
inline auto describe(records::For<MediaGenerated> r) {
  using M = MediaGenerated;
  return r.record("MediaGenerated", r.required("toolCallId", &M::tool_call_id),
                  r.required("mediaType", &M::media_type), r.required("base64Data", &M::base64_data),
                  r.required("format", &M::format), r.required("prompt", &M::prompt),
                  r.optional("revisedPrompt", &M::revised_prompt));
}

inline constexpr std::string_view kMediaGeneratedEvent = "agent-media-generated";
inline constexpr shell::PageEvent<MediaGenerated> kMediaGenerated{kMediaGeneratedEvent};

}  // namespace kestrune::commands::agent::support
