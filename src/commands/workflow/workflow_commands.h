#pragma once
// The workflow commands' argument records and bodies: the files of a sandbox, starting a run,
// answering a paused review and cancelling a run.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workflow/run_state.h"
#include "commands/workflow/workflow_records.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::workflow {

struct WorkflowSandboxArgs {
  std::string sandbox_path;
};
inline auto describe(records::For<WorkflowSandboxArgs> r) {
  return r.record("WorkflowSandboxArgs", r.required("sandboxPath", &WorkflowSandboxArgs::sandbox_path));
}

struct WorkflowIdArgs {
  std::string sandbox_path;
  std::string workflow_id;
};
inline auto describe(records::For<WorkflowIdArgs> r) {
  return r.record("WorkflowIdArgs", r.required("sandboxPath", &WorkflowIdArgs::sandbox_path),
                  r.required("workflowId", &WorkflowIdArgs::workflow_id));
}

struct WorkflowSaveArgs {
  std::string sandbox_path;
  std::string workflow_json;
};
inline auto describe(records::For<WorkflowSaveArgs> r) {
  return r.record("WorkflowSaveArgs", r.required("sandboxPath", &WorkflowSaveArgs::sandbox_path),
                  r.required("workflowJson", &WorkflowSaveArgs::workflow_json));
}

struct WorkflowProfileSaveArgs {
  std::string sandbox_path;
  std::string profile_json;
};
inline auto describe(records::For<WorkflowProfileSaveArgs> r) {
  return r.record("WorkflowProfileSaveArgs", r.required("sandboxPath", &WorkflowProfileSaveArgs::sandbox_path),
                  r.required("profileJson", &WorkflowProfileSaveArgs::profile_json));
}

struct WorkflowProfileIdArgs {
  std::string sandbox_path;
  std::string profile_id;
};
inline auto describe(records::For<WorkflowProfileIdArgs> r) {
  return r.record("WorkflowProfileIdArgs", r.required("sandboxPath", &WorkflowProfileIdArgs::sandbox_path),
                  r.required("profileId", &WorkflowProfileIdArgs::profile_id));
}

struct WorkflowExecuteArgs {
  std::string sandbox_path;
  std::string workflow_id;
  // Any JSON value; the key must be given, null included.
  nlohmann::json input;
};
inline auto describe(records::For<WorkflowExecuteArgs> r) {
  return r.record("WorkflowExecuteArgs", r.required("sandboxPath", &WorkflowExecuteArgs::sandbox_path),
                  r.required("workflowId", &WorkflowExecuteArgs::workflow_id),
                  r.required("input", &WorkflowExecuteArgs::input));
}

struct WorkflowResumeArgs {
  std::string run_id;
  std::string node_id;
  std::string action;
};
inline auto describe(records::For<WorkflowResumeArgs> r) {
  return r.record("WorkflowResumeArgs", r.required("runId", &WorkflowResumeArgs::run_id),
                  r.required("nodeId", &WorkflowResumeArgs::node_id),
                  r.required("action", &WorkflowResumeArgs::action));
}

struct WorkflowCancelArgs {
  std::string run_id;
};
inline auto describe(records::For<WorkflowCancelArgs> r) {
  return r.record("WorkflowCancelArgs", r.required("runId", &WorkflowCancelArgs::run_id));
}

// Loads the workflow and its profiles, registers the run and starts it detached; answers its id.
std::expected<std::string, std::string> execute_workflow(const WorkflowExecuteArgs& args,
                                                         std::shared_ptr<shell::AppHandle> app,
                                                         std::shared_ptr<WorkflowRunState> runs);
std::expected<void, std::string> resume_node(WorkflowRunState& runs, const WorkflowResumeArgs& args);
// Sets the run's flag and closes its waiting reviews, so that the run stops at its next check.
std::expected<void, std::string> cancel_run(WorkflowRunState& runs, const std::string& run_id);

}  // namespace kestrune::commands::workflow
