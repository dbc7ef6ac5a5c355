/*
 * Defines the workflow as plain data together with its JSON form. A Workflow owns its phases in
 * running order, and each phase carries its own status, retry counter and failure strategy, which
 * together decide what advancing does next. The describe functions fix the stored names, so
 * members can be renamed in C++ without changing existing files, but altering a quoted name
 * changes the format.
 */
#pragma once
// The blackboard's phased workflow: its phases, their failure strategies, the decisions taken on
// the way and the state of the whole. Stored as `.agent-state/workflow.json` of a sandbox, and
// exchanged with the page in the same form. Not the node-graph document of the workflow editor.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::blackboard {

// Only an active workflow can be advanced; advance_phase leaves the other two states as they are.
enum class WorkflowStatus { active, completed, failed };
inline auto describe(records::For<WorkflowStatus> e) {
  return e.named("WorkflowStatus", {{WorkflowStatus::active, "active"},
                                    {WorkflowStatus::completed, "completed"},
                                    {WorkflowStatus::failed, "failed"}});
}

// Advancing turns active into completed, pending into active, and failed into active or skipped,
// or leaves it failed when the workflow ends with it.
enum class PhaseStatus { pending, active, completed, skipped, failed };
inline auto describe(records::For<PhaseStatus> e) {
  return e.named("PhaseStatus", {{PhaseStatus::pending, "pending"},
                                 {PhaseStatus::active, "active"},
                                 {PhaseStatus::completed, "completed"},
                                 {PhaseStatus::skipped, "skipped"},
                                 {PhaseStatus::failed, "failed"}});
}

// The empty types carry no data; which alternative the variant holds is the whole choice.
struct RetryPhase {};
struct SkipPhase {};
struct AbortWorkflow {};
struct FallbackModel {
  std::string model;
};

// What advancing does with a phase once a client has marked it failed.
struct FailureStrategy : std::variant<RetryPhase, SkipPhase, AbortWorkflow, FallbackModel> {
  using variant::variant;
};
// The tag sits inside the object, as in {"type":"retry"}; the fallback strategy has its "model"
// beside it.
inline auto describe(records::For<FailureStrategy> e) {
  return e.internally_tagged("FailureStrategy", "type", e.unit<RetryPhase>("retry", "Retry"),
                             e.unit<SkipPhase>("skip", "Skip"), e.unit<AbortWorkflow>("abort", "Abort"),
                             e.fields<FallbackModel>("FallbackModel", "fallback_model",
                                                     e.required("model", &FallbackModel::model)));
}

struct WorkflowPhase {
  std::string name;
  std::string prompt;
  // When absent, the prompt has no model line; a fallback overwrites it for good.
  std::optional<std::string> model;
  PhaseStatus status = PhaseStatus::pending;
  std::optional<std::string> output_summary;
  std::optional<double> cost;
  // Bounds the restarts. Zero allows no retry, yet still permits one fallback.
  std::uint32_t max_retries = 0;
  // Counts retries and fallbacks alike, and is stored with the phase so that the limit holds from
  // one call to the next.
  std::uint32_t retry_count = 0;
  // Without a chosen strategy, a failed phase ends the workflow at the next advance.
  FailureStrategy on_failure = AbortWorkflow{};
};
// The status is required even from a client creating a workflow, although create_workflow then
// overwrites it.
inline auto describe(records::For<WorkflowPhase> r) {
  return r.record("WorkflowPhase", r.required("name", &WorkflowPhase::name),
                  r.required("prompt", &WorkflowPhase::prompt), r.defaulted("model", &WorkflowPhase::model),
                  r.required("status", &WorkflowPhase::status),
                  r.defaulted("outputSummary", &WorkflowPhase::output_summary),
                  r.defaulted("cost", &WorkflowPhase::cost), r.defaulted("maxRetries", &WorkflowPhase::max_retries),
                  r.defaulted("retryCount", &WorkflowPhase::retry_count),
                  r.defaulted("onFailure", &WorkflowPhase::on_failure));
}

struct Decision {
  std::string phase;
  std::string question;
  std::string answer;
  std::string timestamp;
};
inline auto describe(records::For<Decision> r) {
  return r.record("Decision", r.required("phase", &Decision::phase), r.required("question", &Decision::question),
                  r.required("answer", &Decision::answer), r.required("timestamp", &Decision::timestamp));
}

// create_workflow fills this by position, so reordering or inserting fields must be matched there.
struct Workflow {
  std::string id;
  std::string name;
  // Counts from zero, while prompts show it plus one. A value at or past the number of phases
  // completes an active workflow on the next advance.
  records::usize current_phase;
  std::vector<WorkflowPhase> phases;
  std::vector<Decision> decisions;
  WorkflowStatus status = WorkflowStatus::active;
  std::string created_at;
  // Compared with the budget as stored; advancing does not add up the costs of the phases.
  double total_cost = 0;
  // Absent, zero and negative all mean that no limit applies.
  std::optional<double> budget_limit;
};
inline auto describe(records::For<Workflow> r) {
  return r.record("Workflow", r.required("id", &Workflow::id), r.required("name", &Workflow::name),
                  r.required("currentPhase", &Workflow::current_phase), r.required("phases", &Workflow::phases),
                  r.required("decisions", &Workflow::decisions), r.required("status", &Workflow::status),
                  r.required("createdAt", &Workflow::created_at), r.required("totalCost", &Workflow::total_cost),
                  r.defaulted("budgetLimit", &Workflow::budget_limit));
}

}  // namespace kestrune::commands::blackboard
