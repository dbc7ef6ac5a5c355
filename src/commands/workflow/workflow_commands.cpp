/*
 * Starts, resumes and cancels workflow runs. Starting loads everything in the caller's thread and
 * then hands the run to a task; the other two reach that task only through WorkflowRunState, by
 * its reply channels and its cancel flags.
 */
#include "commands/workflow/workflow_commands.h"

#include <atomic>
#include <mutex>

#include "commands/workflow/sandbox_paths.h"
#include "commands/workflow/workflow_engine.h"
#include "commands/workflow/workflow_files.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::workflow {

// Loading errors come straight back and leave no run registered. A fault in the order of the nodes
// is found later, inside the run, and shows up as an event under the returned id.
std::expected<std::string, std::string> execute_workflow(const WorkflowExecuteArgs& args,
                                                         std::shared_ptr<shell::AppHandle> app,
                                                         std::shared_ptr<WorkflowRunState> runs) {
  auto sandbox = resolve_sandbox(args.sandbox_path);
  if (!sandbox) return std::unexpected(sandbox.error());
  auto workflow = load_workflow_for_run(*sandbox, args.workflow_id);
  if (!workflow) return std::unexpected(workflow.error());
  auto profiles = load_agent_profiles(*sandbox, *workflow);
  if (!profiles) return std::unexpected(profiles.error());
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // Registered before it starts, so that a cancel right after the answer finds it.
  std::string run_id = runs->register_run(cancel);
  // The task owns all it uses, since args is gone once the caller returns. run_id is copied
  // because it is still returned below; mutable lets the body move the captures on.
  runtime::spawn(
      [app = std::move(app), runs, workflow = std::move(*workflow), run_id, input = args.input,
       profiles = std::move(*profiles), cancel]() mutable {
        run_workflow(std::move(app), std::move(runs), std::move(workflow), std::move(run_id), std::move(input),
                     std::move(profiles), std::move(cancel));
      },
      "workflow run");
  return run_id;
}

std::expected<void, std::string> resume_node(WorkflowRunState& runs, const WorkflowResumeArgs& args) {
  std::unique_lock lock(runs.review_mutex);
  auto found = runs.reviews.find({args.run_id, args.node_id});
  if (found == runs.reviews.end())
    return std::unexpected("No pending review for " + args.run_id + "/" + args.node_id);
  auto responder = std::move(found->second);
  // Taken out before the send, so a second answer to the same review finds nothing pending.
  runs.reviews.erase(found);
  if (!responder.send(args.action)) return std::unexpected(std::string("Review channel closed"));
  return {};
}

std::expected<void, std::string> cancel_run(WorkflowRunState& runs, const std::string& run_id) {
  {
    // A shared lock is enough: the map stays as it is and the flag is atomic. It is released
    // before close_reviews takes the review lock.
    std::shared_lock lock(runs.cancel_mutex);
    auto found = runs.cancels.find(run_id);
    if (found == runs.cancels.end()) return std::unexpected("No active run: " + run_id);
    found->second->store(true);
  }
  // A review waiting without a time-out would otherwise hold the cancelled run for ever.
  close_reviews(runs, run_id);
  return {};
}

}  // namespace kestrune::commands::workflow
