/*
 * Builds the payload for each step a run reports and hands it to the shell for the page. The
 * builders take views and copy them into owned strings, so an event stays valid after the caller's
 * buffers are gone. emit_workflow_event takes the finished variant and sends it under the one name
 * kWorkflowEvent.
 */
#include "commands/workflow/workflow_events.h"

namespace kestrune::commands::workflow {

using namespace workflow_event;

namespace {
std::string text(std::string_view value) { return std::string(value); }
}  // namespace

WorkflowEvent node_started_event(std::string_view run_id, std::string_view node_id) {
  return NodeStarted{text(run_id), text(node_id)};
}

WorkflowEvent edge_activated_event(std::string_view run_id, std::string_view edge_id) {
  return EdgeActivated{text(run_id), text(edge_id)};
}

// The output is copied into the event, so the caller still has its own value after the report.
WorkflowEvent node_completed_event(std::string_view run_id, std::string_view node_id, const nlohmann::json& output) {
  return NodeCompleted{text(run_id), text(node_id), output};
}

WorkflowEvent node_failed_event(std::string_view run_id, std::string_view node_id, std::string_view error) {
  return NodeFailed{text(run_id), text(node_id), text(error)};
}

WorkflowEvent node_paused_event(std::string_view run_id, std::string_view node_id, std::string_view prompt) {
  return NodePaused{text(run_id), text(node_id), text(prompt)};
}

// The total cost is written as 0, since the builder receives no cost.
WorkflowEvent workflow_completed_event(std::string_view run_id) { return WorkflowCompleted{text(run_id), 0}; }

WorkflowEvent workflow_failed_event(std::string_view run_id, std::string_view error) {
  return WorkflowFailed{text(run_id), text(error)};
}

void emit_workflow_event(const std::shared_ptr<shell::AppHandle>& app, const WorkflowEvent& event) {
  if (app) shell::emit(*app, kWorkflowEvent, event);
}

}  // namespace kestrune::commands::workflow
