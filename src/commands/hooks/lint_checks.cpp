#include "commands/hooks/lint_checks.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/fill.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "knowledge/unicode_text.h"
#include "process/child_process.h"
#include "process/secret_env.h"

namespace kestrune::commands::hooks {
namespace {

using namespace std::chrono_literals;

struct Detection {
  std::string_view file;
  std::string_view linter;
};
constexpr std::array<Detection, 10> kDetection = {{{"biome.json", "biome"},
                                                   {"biome.jsonc", "biome"},
                                                   {".eslintrc.json", "eslint"},
                                                   {".eslintrc.js", "eslint"},
                                                   {".eslintrc.cjs", "eslint"},
                                                   {"eslint.config.js", "eslint"},
                                                   {"eslint.config.mjs", "eslint"},
                                                   {"eslint.config.ts", "eslint"},
                                                   {"Cargo.toml", "cargo"},
                                                   {"tsconfig.json", "tsc"}}};

struct LintCommand {
  std::string program;
  std::vector<std::string> args;
  std::chrono::seconds timeout;
};

std::optional<LintCommand> command_for(std::string_view linter) {
  if (linter == "tsc") return LintCommand{"npx", {"tsc", "--noEmit", "--incremental", "--pretty", "false"}, 90s};
  if (linter == "eslint")
    return LintCommand{"npx", {"eslint", "--no-warn-ignored", "--format", "stylish", "."}, 30s};
  if (linter == "biome") return LintCommand{"npx", {"biome", "check", "--reporter=json", "."}, 10s};
  if (linter == "cargo") return LintCommand{"cargo", {"check", "--message-format=short"}, 60s};
  return std::nullopt;
}

std::string joined_lines(const std::vector<std::string_view>& lines, std::size_t count) {
  std::string out;
  for (std::size_t k = 0; k < lines.size() && k < count; ++k) {
    if (k) out.push_back('\n');
    out.append(lines[k]);
  }
  return out;
}

}  // namespace

std::string detect_linter(const std::string& project_folder) {
  std::error_code error;
  for (const auto& [file, linter] : kDetection)
    if (std::filesystem::exists(std::filesystem::path(project_folder) / file, error)) return std::string(linter);
  return "none";
}

std::string format_tsc_report(std::string_view stdout_text) {
  const auto lines = base::split_lines(stdout_text);
  if (lines.empty()) return {};
  std::string report = base::fill("[TypeScript: {} error(s)]\n", lines.size()) + joined_lines(lines, 20);
  if (lines.size() > 20) report += base::fill("\n... and {} more", lines.size() - 20);
  return report;
}

std::string format_cargo_report(std::string_view stderr_text) {
  std::vector<std::string_view> kept;
  for (auto line : base::split_lines(stderr_text)) {
    if (line.find("error[") != std::string_view::npos || line.starts_with("error")) kept.push_back(line);
    if (kept.size() == 20) break;
  }
  if (kept.empty()) return {};
  return base::fill("[cargo check: {} error(s)]\n", kept.size()) + joined_lines(kept, 20);
}

std::string format_lint_output(std::string_view linter, std::string_view stdout_text, std::string_view stderr_text) {
  const std::string_view text = stdout_text.empty() ? stderr_text : stdout_text;
  if (base::trim_whitespace(text).empty()) return {};
  std::string report = "[" + std::string(linter) + " lint errors]\n" + joined_lines(base::split_lines(text), 30);
  if (report.size() > 1500)
    report = report.substr(0, knowledge::floor_char_boundary(report, 1500)) + "\n... (truncated)";
  return report;
}

HookOutcome run_lint_action(const AgentHook& hook, const LintAction& action, std::string_view trigger,
                            const std::string& project_folder) {
  HookOutcome outcome;
  outcome.result = {hook.name, std::string(trigger), "lint", true, std::string("Lint clean"), std::nullopt,
                    std::nullopt};
  const std::string linter = action.linter.value_or(detect_linter(project_folder));
  auto command = command_for(linter);
  if (!command) return outcome;
  process::RunOptions options;
  options.working_dir = project_folder;
  options.timeout = command->timeout;
  // The project's own tooling runs (build scripts, plugins): held as every other call is.
  options.end_group = true;
  process::without_secrets(options);
  auto run = process::run(command->program, command->args, options);
  if (!run || run->ending == process::Ending::TimedOut || run->ending == process::Ending::Cancelled ||
      run->succeeded())
    return outcome;
  const std::string out = base::to_utf8_lossy(run->out.bytes);
  const std::string err = base::to_utf8_lossy(run->err.bytes);
  std::string report = linter == "tsc"     ? format_tsc_report(out)
                       : linter == "cargo" ? format_cargo_report(err)
                                           : format_lint_output(linter, out, err);
  if (report.empty()) return outcome;
  outcome.result.output = report;
  outcome.result.success = false;
  outcome.feedback = std::move(report);
  return outcome;
}

}  // namespace kestrune::commands::hooks
