/*
 * Gives the steps of a run one variant type and states how each alternative becomes JSON. A
 * builder makes an alternative, describe maps it to its "kind" value and keys, and
 * emit_workflow_event sends the result through kWorkflowEvent. A new step therefore needs a
 * struct, a place in the variant and an entry in describe, and a builder if it is to be made like
 * the others.
 */
#pragma once
// "workflow-event": the seven kinds of step a run reports. Each payload's first key is "kind";
// the keys after it are snake_case, every one always written.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "shell/event.h"

namespace kestrune::commands::workflow {

namespace workflow_event {
struct NodeStarted {
  std::string run_id;
  std::string node_id;
};
// Names only the edge; a receiver that needs the two nodes has to look them up in the workflow.
struct EdgeActivated {
  std::string run_id;
  std::string edge_id;
};
struct NodeCompleted {
  std::string run_id;
  std::string node_id;
  nlohmann::json output;
};
struct NodeFailed {
  std::string run_id;
  std::string node_id;
  std::string error;
};
// Sent while a human review waits. The run id and node id together are the key under which the
// waiting review is stored, so both are needed to tell one open review from another.
struct NodePaused {
  std::string run_id;
  std::string node_id;
  std::string prompt;
};
struct WorkflowCompleted {
  std::string run_id;
  std::uint64_t total_cost_ticks = 0;
};
struct WorkflowFailed {
  std::string run_id;
  std::string error;
};
}  // namespace workflow_event

// A struct derived from the variant rather than an alias, which gives the event a type of its own
// for records::For and describe. The inherited constructors let a builder return a bare
// alternative such as NodeStarted where a WorkflowEvent is expected.
struct WorkflowEvent
    : std::variant<workflow_event::NodeStarted, workflow_event::EdgeActivated, workflow_event::NodeCompleted,
                   workflow_event::NodeFailed, workflow_event::NodePaused, workflow_event::WorkflowCompleted,
                   workflow_event::WorkflowFailed> {
  using variant::variant;
};
// Each entry pairs an alternative with its "kind" text and its keys. For example, NodeStarted with
// run "r1" and node "n1" is written with kind "nodeStarted", run_id "r1" and node_id "n1". The
// page reads these texts, so renaming one here changes what it receives.
inline auto describe(records::For<WorkflowEvent> e) {
  using namespace workflow_event;
  return e.internally_tagged(
      "WorkflowEvent", "kind",
      e.fields<NodeStarted>("NodeStarted", "nodeStarted", e.required("run_id", &NodeStarted::run_id),
                            e.required("node_id", &NodeStarted::node_id)),
      e.fields<EdgeActivated>("EdgeActivated", "edgeActivated", e.required("run_id", &EdgeActivated::run_id),
                              e.required("edge_id", &EdgeActivated::edge_id)),
      e.fields<NodeCompleted>("NodeCompleted", "nodeCompleted", e.required("run_id", &NodeCompleted::run_id),
                              e.required("node_id", &NodeCompleted::node_id),
                              e.required("output", &NodeCompleted::output)),
      e.fields<NodeFailed>("NodeFailed", "nodeFailed", e.required("run_id", &NodeFailed::run_id),
                           e.required("node_id", &NodeFailed::node_id), e.required("error", &NodeFailed::error)),
      e.fields<NodePaused>("NodePaused", "nodePaused", e.required("run_id", &NodePaused::run_id),
                           e.required("node_id", &NodePaused::node_id), e.required("prompt", &NodePaused::prompt)),
      e.fields<WorkflowCompleted>("WorkflowCompleted", "workflowCompleted",
                                  e.required("run_id", &WorkflowCompleted::run_id),
                                  e.required("total_cost_ticks", &WorkflowCompleted::total_cost_ticks)),
      e.fields<WorkflowFailed>("WorkflowFailed", "workflowFailed", e.required("run_id", &WorkflowFailed::run_id),
                               e.required("error", &WorkflowFailed::error)));
}

// All steps share this one event name, so a listener tells them apart by "kind" and tells runs
// apart by run_id.
inline constexpr shell::PageEvent<WorkflowEvent> kWorkflowEvent{"workflow-event"};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kWorkflowEvent)};

WorkflowEvent node_started_event(std::string_view run_id, std::string_view node_id);
WorkflowEvent edge_activated_event(std::string_view run_id, std::string_view edge_id);
WorkflowEvent node_completed_event(std::string_view run_id, std::string_view node_id, const nlohmann::json& output);
WorkflowEvent node_failed_event(std::string_view run_id, std::string_view node_id, std::string_view error);
WorkflowEvent node_paused_event(std::string_view run_id, std::string_view node_id, std::string_view prompt);
WorkflowEvent workflow_completed_event(std::string_view run_id);
WorkflowEvent workflow_failed_event(std::string_view run_id, std::string_view error);

// Sends one payload to the page; nothing without an application, and a failure goes unnoticed.
void emit_workflow_event(const std::shared_ptr<shell::AppHandle>& app, const WorkflowEvent& event);

}  // namespace kestrune::commands::workflow
