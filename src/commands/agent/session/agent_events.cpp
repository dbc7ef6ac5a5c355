#include "commands/agent/session/agent_events.h"

#include <nlohmann/json.hpp>

namespace kestrune::commands::agent::session {
namespace {

std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string delta_payload(std::string_view delta) { return dump({{"delta", delta}}); }
std::string skill_file_payload(std::string_view file_id) { return dump({{"file_id", file_id}}); }

void AgentEvents::raw(std::string_view event, std::string payload_json) const {
  if (sink_) sink_(event, std::move(payload_json));
}
void AgentEvents::stream_start(std::uint64_t iteration) const {
  raw(kStreamStartEvent, dump({{"iteration", iteration}}));
}
void AgentEvents::text_delta(std::string_view delta) const { raw(kTextDeltaEvent, delta_payload(delta)); }
void AgentEvents::tool_call(const support::ToolEvent& event) const { raw(kToolCallEvent, records::to_text(event)); }
void AgentEvents::tool_result(const support::ToolEvent& event) const { raw(kToolResultEvent, records::to_text(event)); }
void AgentEvents::usage(const AgentUsage& usage) const { raw(kUsageEvent, records::to_text(usage)); }
void AgentEvents::step_complete(const StepComplete& step) const { raw(kStepCompleteEvent, records::to_text(step)); }
void AgentEvents::citations(const std::vector<std::string>& citations) const {
  raw(kCitationsEvent, dump({{"citations", citations}}));
}
void AgentEvents::error(std::string_view message) const { raw(kErrorEvent, dump(nlohmann::json(message))); }

}  // namespace kestrune::commands::agent::session
