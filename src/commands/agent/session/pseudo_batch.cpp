#include "commands/agent/session/pseudo_batch.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "commands/activity_log/activity_entry.h"
#include "commands/activity_log/activity_writer.h"
#include "commands/agent/session/run_settings.h"
#include "commands/agent/session/sandbox_runner.h"
#include "commands/agent/session/text_cuts.h"
#include "tools/agent_utilities.h"
#include "commands/permissions/approval_requests.h"
#include "commands/permissions/tool_guards.h"
#include "records/records.h"
#include "shell/app_handle.h"
#include "tx_git/checkpoint.h"

namespace kestrune::commands::agent::session {
namespace {

using nlohmann::json;

std::vector<std::string> texts_in(const json& args, const char* key) {
  std::vector<std::string> texts;
  if (!args.is_object() || !args.contains(key) || !args[key].is_array()) return texts;
  for (const auto& item : args[key]) {
    if (item.is_string()) texts.push_back(item.get<std::string>());
  }
  return texts;
}

}  // namespace

std::string run_pseudo_batch(const RunContext& run, std::string_view call_id, std::string_view arguments,
                             std::uint64_t iteration) {
  const json args = json::parse(arguments, nullptr, false);
  const auto commands = texts_in(args, "commands");
  const auto descriptions = texts_in(args, "descriptions");
  if (commands.empty()) return "Error: request_pseudo requires at least one command.";
  const std::string batch_id = "batch-" + std::string(call_id) + "-" + std::to_string(iteration);

  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string call = json({{"command", commands[i]}}).dump();
    auto verdict = permissions::classify_tool_call("execute_command", call, run.keys.sandbox_running);
    // Outside the sandbox the shell tool runs it, and refuses what its own policy refuses.
    if (!std::holds_alternative<permissions::Block>(verdict) && !run.keys.sandbox_running)
      if (auto refused = permissions::shell_tool_refusal("execute_command", call)) verdict = *refused;
    if (auto* blocked = std::get_if<permissions::Block>(&verdict)) {
      return "BLOCKED: Command #" + std::to_string(i + 1) + " ('" + std::string(byte_prefix(commands[i], 80)) +
             "') blocked by security policy: " + (blocked->reason.empty() ? "Security policy" : blocked->reason) +
             ". Remove this command from the batch and try again.";
    }
  }

  if (!run.channel || !run.app) return "Pseudo batch request timed out. Execution denied.";
  permissions::PseudoBatchRequest request{batch_id, commands, descriptions, std::nullopt};
  auto outcome =
      permissions::ask_pseudo_batch(*run.channel, *run.app, request, run_settings().approval_timeout, run_asker(run));
  auto* answer = std::get_if<state::PseudoBatchResponse>(&outcome);
  if (!answer) return "Pseudo batch request timed out. Execution denied.";
  // An index the dialog never showed means the answer is not about this batch: nothing runs.
  const auto& approved = answer->approved_indices;
  const bool unknown_index =
      approved && std::ranges::any_of(*approved, [&](records::usize at) { return at >= commands.size(); });
  if (!answer->approved || unknown_index) return "User denied the pseudo batch. Suggest alternative approaches.";

  std::vector<std::string> sections;
  const std::string total = std::to_string(commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string heading =
        "### Command " + std::to_string(i + 1) + " of " + total + ": `" + std::string(byte_prefix(commands[i], 100)) + "`\n";
    // The dialog lets the user approve single commands: the others do not run.
    if (approved && std::none_of(approved->begin(), approved->end(),
                                 [i](records::usize at) { return static_cast<std::uint64_t>(at) == i; })) {
      sections.push_back(heading + "Skipped: not approved by the user.");
      continue;
    }
    const std::string call = json({{"command", commands[i]}}).dump();
    std::string output = utilities::cap_tool_output(run_sandbox_code("execute_command", call,
                                                                     tool_context(run, std::string(call_id)),
                                                                     run.keys.sandbox, run.keys.sandbox_running));
    sections.push_back(heading + output);
    auto made = tx_git::checkpoint_commit(run.project, "execute_command",
                                          "pseudo: " + std::string(byte_prefix(commands[i], 50)));
    if (made) {
      run.events.checkpoint(*made);
    } else if (!made.error().reason.empty()) {
      auto entry = activity_log::activity_entry_info("agent", run.session_id, batch_id, "checkpoint_skipped",
                                                     made.error().reason);
      entry.tool = "execute_command";
      entry.level = "warn";
      activity_log::log_activity(*run.app, entry);
    }
  }
  std::string joined;
  for (std::size_t i = 0; i < sections.size(); ++i) joined += (i ? "\n\n" : "") + sections[i];
  return "## Pseudo Batch Results\n\n" + joined;
}

}  // namespace kestrune::commands::agent::session
