#include "commands/hooks/hook_runner.h"

#include <algorithm>

#include "base/fill.h"
#include "base/shell_quoting.h"
#include "base/utf8.h"
#include "commands/hooks/lint_checks.h"
#include "commands/hooks/screenshots.h"
#include "commands/hooks/shell_command.h"
#include "knowledge/unicode_text.h"
#include "process/secret_env.h"

namespace kestrune::commands::hooks {
namespace {

constexpr std::uint64_t kDefaultHookSeconds = 30;
constexpr std::uint64_t kMaxHookSeconds = 120;
constexpr std::size_t kOutputLimit = 2000;

void send(const EventSink& emit, const AgentHookResult& result) {
  if (emit) emit(kHookResultEvent, records::to_text(result));
}

AgentHookResult pre_tool_result(const AgentHook& hook, std::string_view decision, bool success,
                                std::optional<std::string> output) {
  return {hook.name, "pre_tool_use", std::string(decision), success, std::move(output), std::nullopt, std::nullopt};
}

std::string command_output_text(const HookCommandOutput& output) {
  std::string text = output.stdout_text;
  if (!output.stderr_text.empty()) {
    if (!text.empty()) text += "\n";
    text += output.stderr_text;
  }
  if (text.empty()) return base::fill("Command exited with code {}", output.exit_code);
  if (text.size() > kOutputLimit)
    text = text.substr(0, knowledge::floor_char_boundary(text, kOutputLimit)) + "\n... (truncated)";
  return text;
}

std::string block_reason(std::string_view err) {
  while (err.starts_with("BLOCK:")) err.remove_prefix(6);
  return std::string(base::trim_whitespace(err));
}

}  // namespace

std::string shell_quote(std::string_view value) { return base::single_quoted(value); }

std::vector<const AgentHook*> select_hooks(std::span<const AgentHook> hooks, HookTrigger trigger,
                                           std::optional<std::string_view> tool_name) {
  std::vector<const AgentHook*> selected;
  for (const auto& hook : hooks) {
    if (!hook.enabled || hook.trigger != trigger) continue;
    const bool unfiltered = !hook.tool_filter || hook.tool_filter->empty();
    const bool named =
        !unfiltered && tool_name && std::ranges::find(*hook.tool_filter, *tool_name) != hook.tool_filter->end();
    const bool untargeted =
        !tool_name && trigger != HookTrigger::tool_completed && trigger != HookTrigger::pre_tool_use;
    if (unfiltered || named || untargeted) selected.push_back(&hook);
  }
  return selected;
}

std::expected<HookCommandOutput, std::string> run_hook_command(std::string_view command,
                                                               std::optional<std::uint64_t> timeout_secs,
                                                               const std::string& folder,
                                                               std::vector<process::EnvChange> env) {
  const std::uint64_t seconds = std::min(timeout_secs.value_or(kDefaultHookSeconds), kMaxHookSeconds);
  process::RunOptions options;
  options.working_dir = folder;
  options.env = std::move(env);
  options.timeout = std::chrono::seconds(seconds);
  // Held as every other call is (process/call_containment.h): what it leaves running ends with it.
  options.end_group = true;
  process::without_secrets(options);
  auto result = run_shell(command, options);
  if (!result) return std::unexpected("Failed to execute hook command: " + result.error());
  if (result->ending == process::Ending::TimedOut || result->ending == process::Ending::Cancelled)
    return std::unexpected(base::fill("Hook command timed out after {}s", seconds));
  HookCommandOutput output;
  output.stdout_text = base::to_utf8_lossy(result->out.bytes);
  output.stderr_text = base::to_utf8_lossy(result->err.bytes);
  output.exit_code = result->ending == process::Ending::Exited ? result->exit_code : -1;
  return output;
}

std::vector<PreToolDecision> run_pre_tool_hooks(std::span<const AgentHook> hooks, std::string_view tool_name,
                                                std::string_view raw_arguments, const std::string& project_folder,
                                                const EventSink& emit) {
  std::vector<PreToolDecision> decisions;
  for (const AgentHook* hook : select_hooks(hooks, HookTrigger::pre_tool_use, tool_name)) {
    const auto* command = std::get_if<CommandAction>(&hook->action);
    if (!command) {
      send(emit, pre_tool_result(*hook, "pre_tool_approve", true, std::nullopt));
      continue;
    }
    auto output = run_hook_command(command->command, command->timeout_secs, project_folder,
                                   {{"HOOK_TOOL_NAME", std::string(tool_name)},
                                    {"HOOK_TOOL_ARGS", std::string(raw_arguments)}});
    if (output && output->exit_code == 2 && !output->stderr_text.empty()) {
      send(emit, pre_tool_result(*hook, "pre_tool_inject", true, output->stderr_text));
      decisions.emplace_back(InjectText{output->stderr_text});
    } else if (output && output->exit_code == 1 && output->stderr_text.starts_with("BLOCK:")) {
      std::string reason = block_reason(output->stderr_text);
      send(emit, pre_tool_result(*hook, "pre_tool_block", false, reason));
      decisions.emplace_back(BlockCall{std::move(reason)});
      break;
    } else {
      // Fails open: a hook that cannot run or runs out of time lets the call through.
      send(emit, pre_tool_result(*hook, "pre_tool_approve", true, std::nullopt));
    }
  }
  return decisions;
}

HookOutcome run_hook_action(const AgentHook& hook, std::string_view trigger, const std::string& project_folder,
                            const EventSink& emit) {
  HookOutcome outcome;
  auto& result = outcome.result;
  result.hook_name = hook.name;
  result.trigger = std::string(trigger);
  result.action_type = std::string(action_type(hook.action));
  std::visit(
      [&](const auto& action) {
        using A = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<A, CommandAction>) {
          auto output = run_hook_command(action.command, action.timeout_secs, project_folder);
          if (!output) {
            result.output = output.error();
            result.success = false;
            return;
          }
          result.output = command_output_text(*output);
          result.success = output->exit_code == 0;
          if (output->exit_code == 2 && !output->stderr_text.empty()) outcome.feedback = output->stderr_text;
        } else if constexpr (std::is_same_v<A, NotifyAction>) {
          result.output = action.message;
          result.success = true;
        } else if constexpr (std::is_same_v<A, WorkflowAction>) {
          result.output = "Workflow check (handled by stop hook)";
          result.success = true;
        } else if constexpr (std::is_same_v<A, LintAction>) {
          outcome = run_lint_action(hook, action, trigger, project_folder);
        } else {
          outcome = run_screenshot_action(hook, action, trigger, project_folder, emit);
        }
      },
      static_cast<const HookAction::variant&>(hook.action));
  return outcome;
}

HookRunReport run_hooks(std::span<const AgentHook> hooks, HookTrigger trigger,
                        std::optional<std::string_view> tool_name, const std::string& project_folder,
                        const EventSink& emit) {
  HookRunReport report;
  for (const AgentHook* hook : select_hooks(hooks, trigger, tool_name)) {
    auto outcome = run_hook_action(*hook, trigger_name(trigger), project_folder, emit);
    send(emit, outcome.result);
    if (outcome.feedback) report.feedback.push_back(std::move(*outcome.feedback));
    report.results.push_back(std::move(outcome.result));
  }
  return report;
}

}  // namespace kestrune::commands::hooks
