#pragma once
// The hooks of an agent run as the page sends them, and the result of one hook that the page is
// told of.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::hooks {

enum class HookTrigger { tool_completed, iteration_end, session_end, pre_tool_use, stop };
inline auto describe(records::For<HookTrigger> e) {
  return e.named("HookTrigger", {{HookTrigger::tool_completed, "tool_completed"},
                                 {HookTrigger::iteration_end, "iteration_end"},
                                 {HookTrigger::session_end, "session_end"},
                                 {HookTrigger::pre_tool_use, "pre_tool_use"},
                                 {HookTrigger::stop, "stop"}});
}
std::string_view trigger_name(HookTrigger trigger);

struct ScreenshotAction {
  std::optional<std::string> url;
  std::optional<std::uint64_t> delay_ms;
};
struct CommandAction {
  std::string command;
  std::optional<std::uint64_t> timeout_secs;
};
struct NotifyAction {
  std::string message;
};
struct LintAction {
  std::optional<std::string> linter;
  std::optional<bool> fix;  // carried; no linter command line uses it
};
struct WorkflowAction {
  std::optional<std::string> workflow_path;
};

struct HookAction : std::variant<ScreenshotAction, CommandAction, NotifyAction, LintAction, WorkflowAction> {
  using variant::variant;
};
inline auto describe(records::For<HookAction> e) {
  return e.internally_tagged(
      "HookAction", "type",
      e.fields<ScreenshotAction>("Screenshot", "screenshot", e.optional("url", &ScreenshotAction::url),
                                 e.optional("delay_ms", &ScreenshotAction::delay_ms)),
      e.fields<CommandAction>("Command", "command", e.required("command", &CommandAction::command),
                              e.optional("timeout_secs", &CommandAction::timeout_secs)),
      e.fields<NotifyAction>("Notify", "notify", e.required("message", &NotifyAction::message)),
      e.fields<LintAction>("Lint", "lint", e.optional("linter", &LintAction::linter),
                           e.defaulted("fix", &LintAction::fix)),
      e.fields<WorkflowAction>("Workflow", "workflow", e.optional("workflow_path", &WorkflowAction::workflow_path)));
}
// "screenshot", "command", "notify", "lint" or "workflow".
std::string_view action_type(const HookAction& action);

struct AgentHook {
  std::string name;
  bool enabled = false;
  HookTrigger trigger = HookTrigger::tool_completed;
  HookAction action;
  std::optional<std::vector<std::string>> tool_filter;
};
inline auto describe(records::For<AgentHook> r) {
  return r.record("AgentHook", r.required("name", &AgentHook::name), r.required("enabled", &AgentHook::enabled),
                  r.required("trigger", &AgentHook::trigger), r.required("action", &AgentHook::action),
                  r.defaulted("toolFilter", &AgentHook::tool_filter));
}

// Payload of "agent-hook-result": every key written, absent values as null.
struct AgentHookResult {
  std::string hook_name;
  std::string trigger;
  std::string action_type;
  bool success = false;
  std::optional<std::string> output;
  std::optional<std::string> base64_data;
  std::optional<std::string> format;
};
inline auto describe(records::For<AgentHookResult> r) {
  using R = AgentHookResult;
  return r.record("AgentHookResult", r.required("hookName", &R::hook_name), r.required("trigger", &R::trigger),
                  r.required("actionType", &R::action_type), r.required("success", &R::success),
                  r.optional("output", &R::output), r.optional("base64Data", &R::base64_data),
                  r.optional("format", &R::format));
}

// One hook's result with the text that goes back to the model (never sent to the page).
struct HookOutcome {
  AgentHookResult result;
  std::optional<std::string> feedback;
};

inline constexpr std::string_view kHookResultEvent = "agent-hook-result";

}  // namespace kestrune::commands::hooks
