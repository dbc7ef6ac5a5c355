#pragma once
// One run of a node-graph workflow: the nodes in order, grouped into levels, each level's nodes
// run at once as tasks; edges' triggers and the outputs so far decide which nodes run and what
// they receive. Every step is reported as "workflow-event"; the run returns nothing.

#include <expected>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workflow/run_state.h"
#include "commands/workflow/workflow_records.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::workflow {

// Node id to its output (JSON null for a node that failed); skipped nodes have no entry.
using OutputTable = std::unordered_map<std::string, nlohmann::json>;

// Kahn's order over the non-loop edges with a stack of ready nodes, the first ready ones in
// ascending byte order (the greatest taken first); "Cycle detected in workflow" when not every
// node is reached once (a real cycle, an edge to or from no node, or a repeated id).
std::expected<std::vector<std::string>, std::string> topological_order(const WorkflowDefinition& workflow);

// Level k holds the nodes whose longest chain of non-loop predecessors has k edges, in `order`.
std::vector<std::vector<std::string>> compute_levels(const WorkflowDefinition& workflow,
                                                     const std::vector<std::string>& order);

// False when an incoming "onSuccess" edge's source has not succeeded or an "onError" edge's has.
bool should_execute_node(const std::string& node_id, const std::vector<WorkflowEdge>& edges,
                         const OutputTable& outputs);

// Null without incoming edges; the source's output for one; an object keyed by source port for more.
nlohmann::json gather_node_input(const std::string& node_id, const std::vector<WorkflowEdge>& edges,
                                 const OutputTable& outputs);

// What a node's task hands back to the run.
struct NodeOutcome {
  std::string node_id;
  std::expected<nlohmann::json, std::string> result;
};

// The body of one node's task: runs it and reports "nodeCompleted" or "nodeFailed".
NodeOutcome run_node_task(const WorkflowNode& node, const nlohmann::json& input, const std::string& run_id,
                          const std::shared_ptr<shell::AppHandle>& app, WorkflowRunState& runs,
                          const ProfileMap& profiles);

// The whole run; unregisters it at each of its ends.
void run_workflow(std::shared_ptr<shell::AppHandle> app, std::shared_ptr<WorkflowRunState> runs,
                  WorkflowDefinition workflow, std::string run_id, nlohmann::json input, ProfileMap profiles,
                  CancelFlag cancel);

}  // namespace kestrune::commands::workflow
