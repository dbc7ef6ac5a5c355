#pragma once
// When a step asks for no tools, the run's stop hooks decide whether it may end: a command hook
// exiting with status 2 or a workflow plan with a pending phase gives the model one more turn.

#include <optional>
#include <span>
#include <string>

#include "commands/hooks/hook_records.h"
#include "commands/hooks/hook_runner.h"

namespace kestrune::commands::agent::session {

// The continuation text of a workflow plan, or nothing when the stop is allowed. The plan file
// (`workflow_path`, or ".agent-state/workflow.json") must lie inside the project; the file is
// rewritten through a temporary file and a rename. The summary read is always the project's
// ".agent-state/context.md".
std::optional<std::string> workflow_gate(const std::optional<std::string>& workflow_path, const std::string& project);

// The first continuation text of the enabled stop hooks, in order, each verdict reported as
// "agent-hook-result"; nothing when every hook allows the stop.
std::optional<std::string> evaluate_stop_hooks(std::span<const hooks::AgentHook> hooks, const std::string& project,
                                               const hooks::EventSink& emit);

}  // namespace kestrune::commands::agent::session
