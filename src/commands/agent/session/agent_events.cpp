#include "commands/agent/session/agent_events.h"

namespace kestrune::commands::agent::session {

std::string delta_payload(std::string_view delta) { return shell::payload_text(TextDelta{std::string(delta)}); }
std::string skill_file_payload(std::string_view file_id) {
  return shell::payload_text(SkillFile{std::string(file_id)});
}

void AgentEvents::raw(std::string_view event, std::string payload_json) const {
  if (sink_) sink_(event, std::move(payload_json));
}
void AgentEvents::stream_start(std::uint64_t iteration) const { send(kStreamStart, StreamStart{iteration}); }
void AgentEvents::text_delta(std::string_view delta) const { send(kTextDelta, TextDelta{std::string(delta)}); }
void AgentEvents::tool_call(const support::ToolEvent& event) const { send(kToolCall, event); }
void AgentEvents::tool_result(const support::ToolEvent& event) const { send(kToolResult, event); }
void AgentEvents::usage(const AgentUsage& usage) const { send(kUsage, UsageEvent{usage}); }
void AgentEvents::managed_usage(const ManagedUsage& usage) const { send(kUsage, UsageEvent{usage}); }
void AgentEvents::step_complete(const StepComplete& step) const { send(kStepComplete, step); }
void AgentEvents::citations(const std::vector<std::string>& citations) const {
  send(kCitations, Citations{citations});
}
void AgentEvents::error(std::string_view message) const { send(kError, std::string(message)); }
void AgentEvents::checkpoint(const tx_git::Checkpoint& made) const { send(kCheckpoint, made); }
void AgentEvents::skill_file(std::string_view file_id) const { send(kSkillFile, SkillFile{std::string(file_id)}); }

}  // namespace kestrune::commands::agent::session
