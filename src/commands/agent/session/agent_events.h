#pragma once
// The events of an agent run and their payloads, sent through one sink so that every road and
// the tests see the same bytes.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/agent/session/agent_records.h"
#include "tools/tool_event.h"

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
  void raw(std::string_view event, std::string payload_json) const;
  const EventSink& sink() const { return sink_; }

 private:
  EventSink sink_;
};

// {"delta": text}, {"iteration": n}, {"citations": [...]}, {"file_id": id}: keys in byte order.
std::string delta_payload(std::string_view delta);
std::string skill_file_payload(std::string_view file_id);

}  // namespace kestrune::commands::agent::session
