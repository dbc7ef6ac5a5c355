#pragma once
// "agent-text-delta": a piece of the model's answer text, as every road of an agent run sends it
// (the blocked-request notice of the stream fallbacks among them).

#include <string>

#include "records/records.h"
#include "shell/event.h"

namespace kestrune::commands::agent::support {

struct TextDelta {
  std::string delta;
};
inline auto describe(records::For<TextDelta> r) {
  return r.record("AgentTextDelta", r.required("delta", &TextDelta::delta));
}

inline constexpr shell::PageEvent<TextDelta> kTextDelta{"agent-text-delta"};

}  // namespace kestrune::commands::agent::support
