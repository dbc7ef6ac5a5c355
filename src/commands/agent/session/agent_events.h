#pragma once
// The events of an agent run and their payloads, sent through one sink so that every road and
// the tests see the same bytes.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/agent/session/agent_records.h"
#include "commands/agent/support/tool_event.h"
#include "shell/event.h"
#include "tx_git/checkpoint.h"

namespace kestrune::commands::agent::session {

inline constexpr std::string_view kStreamStartEvent = "agent-stream-start";
inline constexpr std::string_view kTextDeltaEvent = "agent-text-delta";
inline constexpr std::string_view kToolCallEvent = "agent-tool-call";
inline constexpr std::string_view kToolResultEvent = "agent-tool-result";
inline constexpr std::string_view kUsageEvent = "agent-usage";
inline constexpr std::string_view kStepCompleteEvent = "agent-step-complete";
inline constexpr std::string_view kCitationsEvent = "agent-citations";
inline constexpr std::string_view kErrorEvent = "agent-error";
inline constexpr std::string_view kCheckpointEvent = "agent-git-checkpoint";
inline constexpr std::string_view kSkillFileEvent = "agent-skill-file";

// The payloads of their own; the rest are records declared with what they tell.
struct StreamStart {
  std::uint64_t iteration = 0;
};
inline auto describe(records::For<StreamStart> r) {
  return r.record("AgentStreamStart", r.required("iteration", &StreamStart::iteration));
}
struct TextDelta {
  std::string delta;
};
inline auto describe(records::For<TextDelta> r) {
  return r.record("AgentTextDelta", r.required("delta", &TextDelta::delta));
}
struct Citations {
  std::vector<std::string> citations;
};
inline auto describe(records::For<Citations> r) {
  return r.record("AgentCitations", r.required("citations", &Citations::citations));
}
struct SkillFile {
  std::string file_id;
};
inline auto describe(records::For<SkillFile> r) {
  return r.record("AgentSkillFile", r.required("file_id", &SkillFile::file_id));
}

inline constexpr shell::PageEvent<StreamStart> kStreamStart{kStreamStartEvent};
inline constexpr shell::PageEvent<TextDelta> kTextDelta{kTextDeltaEvent};
inline constexpr shell::PageEvent<support::ToolEvent> kToolCall{kToolCallEvent};
inline constexpr shell::PageEvent<support::ToolEvent> kToolResult{kToolResultEvent};
inline constexpr shell::PageEvent<StepComplete> kStepComplete{kStepCompleteEvent};
inline constexpr shell::PageEvent<Citations> kCitations{kCitationsEvent};
// The message itself, a JSON string.
inline constexpr shell::PageEvent<std::string> kError{kErrorEvent};
inline constexpr shell::PageEvent<tx_git::Checkpoint> kCheckpoint{kCheckpointEvent};
inline constexpr shell::PageEvent<SkillFile> kSkillFile{kSkillFileEvent};

// The area's slice of the event table. "agent-usage" is not in it: the managed road's usage has
// keys of its own (costTicks, inputTokens, outputTokens).
inline constexpr shell::EventEntry kEvents[] = {
    shell::declared(kStreamStart), shell::declared(kTextDelta),    shell::declared(kToolCall),
    shell::declared(kToolResult),  shell::declared(kStepComplete), shell::declared(kCitations),
    shell::declared(kError),       shell::declared(kCheckpoint),   shell::declared(kSkillFile),
};

using EventSink = std::function<void(std::string_view event, std::string payload_json)>;

// Sends the run's events; a failure to deliver is the sink's business.
class AgentEvents {
 public:
  AgentEvents() = default;
  explicit AgentEvents(EventSink sink) : sink_(std::move(sink)) {}

  void stream_start(std::uint64_t iteration) const;
  void text_delta(std::string_view delta) const;
  void tool_call(const support::ToolEvent& event) const;
  void tool_result(const support::ToolEvent& event) const;
  void usage(const AgentUsage& usage) const;
  void step_complete(const StepComplete& step) const;
  void citations(const std::vector<std::string>& citations) const;
  void error(std::string_view message) const;
  void checkpoint(const tx_git::Checkpoint& made) const;
  void skill_file(std::string_view file_id) const;
  void raw(std::string_view event, std::string payload_json) const;
  template <class Payload>
  void send(const shell::PageEvent<Payload>& event, const Payload& payload) const {
    raw(event.name, shell::payload_text(payload));
  }
  const EventSink& sink() const { return sink_; }

 private:
  EventSink sink_;
};

// {"delta": text}, {"iteration": n}, {"citations": [...]}, {"file_id": id}: keys in byte order.
std::string delta_payload(std::string_view delta);
std::string skill_file_payload(std::string_view file_id);

}  // namespace kestrune::commands::agent::session
