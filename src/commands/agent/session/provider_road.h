#pragma once
// Every model id that does not begin with "grok-": the whole tool loop is handed to the provider
// loops, which report through the callbacks built here; the run books one usage row and ends.

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "commands/agent/session/run_context.h"
#include "providers/agent_loop.h"

namespace kestrune::commands::agent::session {

// 8192 output tokens for DeepSeek models, else 16384.
std::uint32_t max_output_tokens(std::string_view model);

// What the tool runner decided of the call it was last handed, for the result the loop reports
// next: the loops run their calls one at a time and report each one's result right after it.
struct CallOutcomeSlot {
  std::mutex mutex;
  std::optional<std::string> outcome;
  void put(std::string value) {
    std::lock_guard lock(mutex);
    outcome = std::move(value);
  }
  std::optional<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(outcome, std::nullopt);
  }
};

// The five callbacks; `cumulative` is the run's cost so far, shared with the usage callback.
// A result's outcome is the runner's word in `outcomes`; a result the runner gave none for (the
// loop failed the call before it reached the runner) failed.
providers::AgentCallbacks provider_callbacks(const RunContext& run, std::shared_ptr<std::atomic<double>> cumulative,
                                             std::shared_ptr<CallOutcomeSlot> outcomes);
// The tool runner: refuses every call once the run was stopped; else the call meets the run's
// hooks, the guard and, when the guard asks, the user, as on the xAI road, all of them given the
// model's argument text, and runs when let through; "request_pseudo" runs as a pseudo batch, as
// on the xAI road. `calls` counts every call the model made until the Stop, refused ones too
// (null: not counted). What became of each call goes into `outcomes` (null: nowhere).
providers::ToolTextRunner provider_tool_runner(const RunContext& run,
                                               std::shared_ptr<std::atomic<std::uint64_t>> calls,
                                               std::shared_ptr<CallOutcomeSlot> outcomes = nullptr);

// The loop the road calls; tests put in a stand-in.
using ProviderLoop =
    std::function<providers::AgentLoopOutcome(providers::AgentLoopRequest, const providers::ProviderKeys&)>;
void set_provider_loop(ProviderLoop loop);

std::expected<AgentRunResponse, std::string> run_provider_road(RunContext& run);

}  // namespace kestrune::commands::agent::session
