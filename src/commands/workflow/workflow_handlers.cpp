// The workflow commands' handlers: each resolves the sandbox the page named and runs its body.
#include "commands/workflow/sandbox_paths.h"
#include "base/clock.h"
#include "commands/workflow/workflow_command_table.h"
#include "commands/workflow/workflow_commands.h"
#include "commands/workflow/workflow_files.h"
#include "shell/app_handle.h"
#include "shell/bind.h"

namespace kestrune::commands::workflow {
namespace {

// Resolves the sandbox first and calls the body only when that succeeds. The return type is taken
// from an unevaluated call of the body with an empty path, so every body has to return a
// std::expected; its error must fit a string, because a failed resolve is returned through the
// same type.
template <class Body>
auto in_sandbox(const std::string& sandbox_path, Body body)
    -> std::expected<typename decltype(body(std::filesystem::path{}))::value_type, std::string> {
  auto sandbox = resolve_sandbox(sandbox_path);
  if (!sandbox) return std::unexpected(sandbox.error());
  return body(*sandbox);
}

}  // namespace

const shell::Command workflow_list_command = shell::bind<[](const WorkflowSandboxArgs& args) {
  return in_sandbox(args.sandbox_path, [](const auto& sandbox) { return list_workflows(sandbox); });
}>;
// The inner lambda may hold args by reference because in_sandbox calls it before returning.
const shell::Command workflow_load_command = shell::bind<[](const WorkflowIdArgs& args) {
  return in_sandbox(args.sandbox_path, [&](const auto& sandbox) { return load_workflow_text(sandbox, args.workflow_id); });
}>;
const shell::Command workflow_save_command = shell::bind<[](const WorkflowSaveArgs& args) {
  // The clock is read here, so save_workflow gets its time as an argument and has no clock of its
  // own.
  return in_sandbox(args.sandbox_path,
                    [&](const auto& sandbox) { return save_workflow(sandbox, args.workflow_json, base::now_millis()); });
}>;
const shell::Command workflow_delete_command = shell::bind<[](const WorkflowIdArgs& args) {
  return in_sandbox(args.sandbox_path, [&](const auto& sandbox) { return delete_workflow(sandbox, args.workflow_id); });
}>;
const shell::Command workflow_list_profiles_command = shell::bind<[](const WorkflowSandboxArgs& args) {
  return in_sandbox(args.sandbox_path, [](const auto& sandbox) { return list_profiles(sandbox); });
}>;
const shell::Command workflow_save_profile_command = shell::bind<[](const WorkflowProfileSaveArgs& args) {
  return in_sandbox(args.sandbox_path, [&](const auto& sandbox) { return save_profile(sandbox, args.profile_json); });
}>;
const shell::Command workflow_delete_profile_command = shell::bind<[](const WorkflowProfileIdArgs& args) {
  return in_sandbox(args.sandbox_path, [&](const auto& sandbox) { return delete_profile(sandbox, args.profile_id); });
}>;
const shell::Command workflow_execute_command =
    shell::bind<[](const WorkflowExecuteArgs& args, shell::AppHandle& app, WorkflowRunState& runState) {
      // The run outlives the call: it holds the registry the application manages.
      auto runs = app.state<WorkflowRunState>();
      // When the application manages no registry, or a different one from the bound reference, an
      // aliasing pointer is made: it points at runState but shares ownership of the application.
      // The run then keeps the application alive for as long as it uses the registry.
      if (!runs || runs.get() != &runState) runs = std::shared_ptr<WorkflowRunState>(app.shared_from_this(), &runState);
      return execute_workflow(args, app.shared_from_this(), std::move(runs));
    }>;
// Resuming and cancelling take no sandbox, as they act on the in-memory registry of runs rather
// than on files.
const shell::Command workflow_resume_node_command =
    shell::bind<[](const WorkflowResumeArgs& args, WorkflowRunState& runState) { return resume_node(runState, args); }>;
const shell::Command workflow_cancel_command = shell::bind<[](const WorkflowCancelArgs& args, WorkflowRunState& runState) {
  return cancel_run(runState, args.run_id);
}>;

}  // namespace kestrune::commands::workflow
