#pragma once
// The blackboard of a sandbox: one phased workflow in `.agent-state/workflow.json` and one shared
// context text in `.agent-state/context.md`, which clients read, replace, extend and advance.
// Every operation is synchronous and takes no lock; the sandbox path is resolved first and every
// file path under it stays inside it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/blackboard/blackboard_records.h"

namespace kestrune::commands::blackboard {

struct BlackboardSandboxArgs {
  std::string sandbox_path;
};
inline auto describe(records::For<BlackboardSandboxArgs> r) {
  return r.record("BlackboardSandboxArgs", r.required("sandboxPath", &BlackboardSandboxArgs::sandbox_path));
}

struct BlackboardCreateArgs {
  std::string sandbox_path;
  std::string name;
  std::vector<WorkflowPhase> phases;
  std::optional<double> budget_limit;
};
inline auto describe(records::For<BlackboardCreateArgs> r) {
  return r.record("BlackboardCreateArgs", r.required("sandboxPath", &BlackboardCreateArgs::sandbox_path),
                  r.required("name", &BlackboardCreateArgs::name), r.required("phases", &BlackboardCreateArgs::phases),
                  r.defaulted("budgetLimit", &BlackboardCreateArgs::budget_limit));
}

struct BlackboardSetArgs {
  std::string sandbox_path;
  Workflow workflow;
};
inline auto describe(records::For<BlackboardSetArgs> r) {
  return r.record("BlackboardSetArgs", r.required("sandboxPath", &BlackboardSetArgs::sandbox_path),
                  r.required("workflow", &BlackboardSetArgs::workflow));
}

struct BlackboardAppendArgs {
  std::string sandbox_path;
  std::string text;
};
inline auto describe(records::For<BlackboardAppendArgs> r) {
  return r.record("BlackboardAppendArgs", r.required("sandboxPath", &BlackboardAppendArgs::sandbox_path),
                  r.required("text", &BlackboardAppendArgs::text));
}

// The blackboard folder of a resolved sandbox, created when missing (a failure is logged with
// `warning`, a template holding one "{}", and the caller goes on).
std::filesystem::path agent_state_dir(const std::filesystem::path& sandbox,
                                      std::string_view warning = "Failed to create agent-state dir: {}");

// The operations, each on the sandbox path the page sent.
std::expected<Workflow, std::string> create_workflow(std::string_view sandbox_path, std::string name,
                                                     std::vector<WorkflowPhase> phases,
                                                     std::optional<double> budget_limit);
std::expected<std::optional<Workflow>, std::string> get_workflow(std::string_view sandbox_path);
std::expected<void, std::string> set_workflow(std::string_view sandbox_path, const Workflow& workflow);
std::expected<std::optional<std::string>, std::string> advance_phase(std::string_view sandbox_path);
std::expected<std::string, std::string> get_context(std::string_view sandbox_path);
std::expected<void, std::string> append_context(std::string_view sandbox_path, std::string_view text);

// The prompt of phase `index`: the context so far, the phase header, its prompt and its model.
std::string build_phase_prompt(const std::filesystem::path& sandbox, const WorkflowPhase& phase, std::size_t index);

}  // namespace kestrune::commands::blackboard
