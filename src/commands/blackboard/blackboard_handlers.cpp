// The blackboard commands' handlers: each takes its arguments and runs its operation in place.
#include "commands/blackboard/blackboard.h"
#include "commands/blackboard/blackboard_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::blackboard {

// Takes its arguments by value so that the name and phases can be moved into the workflow; the
// other handlers only read theirs.
const shell::Command blackboard_create_workflow_command = shell::bind<[](BlackboardCreateArgs args) {
  return create_workflow(args.sandbox_path, std::move(args.name), std::move(args.phases), args.budget_limit);
}>;
const shell::Command blackboard_get_workflow_command =
    shell::bind<[](const BlackboardSandboxArgs& args) { return get_workflow(args.sandbox_path); }>;
// Replaces the whole stored workflow; there is no merging with the old one.
const shell::Command blackboard_set_workflow_command =
    shell::bind<[](const BlackboardSetArgs& args) { return set_workflow(args.sandbox_path, args.workflow); }>;
// An empty result means there is no phase to run, which differs from the error given when no
// workflow can be read.
const shell::Command blackboard_advance_phase_command =
    shell::bind<[](const BlackboardSandboxArgs& args) { return advance_phase(args.sandbox_path); }>;
const shell::Command blackboard_get_context_command =
    shell::bind<[](const BlackboardSandboxArgs& args) { return get_context(args.sandbox_path); }>;
// The text views passed on point into args, which outlives the call made in place.
const shell::Command blackboard_append_context_command = shell::bind<[](const BlackboardAppendArgs& args) {
  return append_context(args.sandbox_path, args.text);
}>;

}  // namespace kestrune::commands::blackboard
