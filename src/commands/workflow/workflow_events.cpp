#include "commands/workflow/workflow_events.h"

#include "records/records.h"
#include "shell/app_handle.h"

namespace kestrune::commands::workflow {
namespace {

std::string quoted(std::string_view text) { return records::to_text(std::string(text)); }

// {"kind":"<kind>","run_id":"…"; the caller adds the rest and "}".
std::string opening(std::string_view kind, std::string_view run_id) {
  return "{\"kind\":" + quoted(kind) + ",\"run_id\":" + quoted(run_id);
}

}  // namespace

std::string node_started_event(std::string_view run_id, std::string_view node_id) {
  return opening("nodeStarted", run_id) + ",\"node_id\":" + quoted(node_id) + "}";
}

std::string edge_activated_event(std::string_view run_id, std::string_view edge_id) {
  return opening("edgeActivated", run_id) + ",\"edge_id\":" + quoted(edge_id) + "}";
}

std::string node_completed_event(std::string_view run_id, std::string_view node_id, const nlohmann::json& output) {
  return opening("nodeCompleted", run_id) + ",\"node_id\":" + quoted(node_id) +
         ",\"output\":" + records::to_text(output) + "}";
}

std::string node_failed_event(std::string_view run_id, std::string_view node_id, std::string_view error) {
  return opening("nodeFailed", run_id) + ",\"node_id\":" + quoted(node_id) + ",\"error\":" + quoted(error) + "}";
}

std::string node_paused_event(std::string_view run_id, std::string_view node_id, std::string_view prompt) {
  return opening("nodePaused", run_id) + ",\"node_id\":" + quoted(node_id) + ",\"prompt\":" + quoted(prompt) + "}";
}

std::string workflow_completed_event(std::string_view run_id) {
  return opening("workflowCompleted", run_id) + ",\"total_cost_ticks\":0}";
}

std::string workflow_failed_event(std::string_view run_id, std::string_view error) {
  return opening("workflowFailed", run_id) + ",\"error\":" + quoted(error) + "}";
}

void emit_workflow_event(const std::shared_ptr<shell::AppHandle>& app, std::string payload) {
  if (app) app->emit(kWorkflowEvent, std::move(payload));
}

}  // namespace kestrune::commands::workflow
