#pragma once
// The "lint" hook action: the project's type checker or linter, its complaints as a short report
// for the page and the model. Anything that keeps a check from complaining counts as clean.

#include <string>
#include <string_view>

#include "commands/hooks/hook_records.h"

namespace kestrune::commands::hooks {

// "biome", "eslint", "cargo", "tsc" from the first configuration file found, or "none".
std::string detect_linter(const std::string& project_folder);

// The ESLint and Biome report, or empty when there is nothing to report.
std::string format_lint_output(std::string_view linter, std::string_view stdout_text, std::string_view stderr_text);
// The tsc and cargo reports, or empty.
std::string format_tsc_report(std::string_view stdout_text);
std::string format_cargo_report(std::string_view stderr_text);

HookOutcome run_lint_action(const AgentHook& hook, const LintAction& action, std::string_view trigger,
                            const std::string& project_folder);

}  // namespace kestrune::commands::hooks
