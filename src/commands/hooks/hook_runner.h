#pragma once
// Running an agent run's hooks: the pre-tool decision, the other triggers' actions and the hook
// command runner. Everything runs on the caller's thread, one hook after the other.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/hooks/hook_records.h"
#include "process/child_process.h"

namespace kestrune::commands::hooks {

// Sends one event to the page; a failure to deliver is the sink's business.
using EventSink = std::function<void(std::string_view event, std::string payload_json)>;

std::vector<const AgentHook*> select_hooks(std::span<const AgentHook> hooks, HookTrigger trigger,
                                           std::optional<std::string_view> tool_name);

struct InjectText {
  std::string text;
  friend bool operator==(const InjectText&, const InjectText&) = default;
};
struct BlockCall {
  std::string reason;
  friend bool operator==(const BlockCall&, const BlockCall&) = default;
};
using PreToolDecision = std::variant<InjectText, BlockCall>;

// The inject texts in hook order, then the block when one hook blocked.
std::vector<PreToolDecision> run_pre_tool_hooks(std::span<const AgentHook> hooks, std::string_view tool_name,
                                                std::string_view raw_arguments, const std::string& project_folder,
                                                const EventSink& emit);

struct HookRunReport {
  std::vector<AgentHookResult> results;
  std::vector<std::string> feedback;
};
HookRunReport run_hooks(std::span<const AgentHook> hooks, HookTrigger trigger,
                        std::optional<std::string_view> tool_name, const std::string& project_folder,
                        const EventSink& emit);

HookOutcome run_hook_action(const AgentHook& hook, std::string_view trigger, const std::string& project_folder,
                            const EventSink& emit);

struct HookCommandOutput {
  std::string stdout_text;
  std::string stderr_text;
  int exit_code = -1;  // -1 when it ended without one (a signal)
};
// 30 s when no time-out is given, never more than 120 s; the child is killed when it runs over.
// Whatever it leaves running ends with it, a job that left its process group too (it is held as
// every call is: RunOptions::end_group). `env` is added to the child's environment, where the
// command itself sees it.
std::expected<HookCommandOutput, std::string> run_hook_command(std::string_view command,
                                                               std::optional<std::uint64_t> timeout_secs,
                                                               const std::string& folder,
                                                               std::vector<process::EnvChange> env = {});

// A value as one single-quoted shell word.
std::string shell_quote(std::string_view value);

}  // namespace kestrune::commands::hooks
