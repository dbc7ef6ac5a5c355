#pragma once
// Every model id that does not begin with "grok-": the whole tool loop is handed to the provider
// loops, which report through the callbacks built here; the run books one usage row and ends.

#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "commands/agent/session/run_context.h"
#include "providers/agent_loop.h"

namespace kestrune::commands::agent::session {

// 8192 output tokens for DeepSeek models, else 16384.
std::uint32_t max_output_tokens(std::string_view model);

// The five callbacks; `cumulative` is the run's cost so far, shared with the usage callback.
providers::AgentCallbacks provider_callbacks(const RunContext& run, std::shared_ptr<std::atomic<double>> cumulative);
// The tool runner: refuses every call once the run was stopped; else the call meets the run's
// hooks, the guard and, when the guard asks, the user, as on the xAI road, all of them given the
// model's argument text, and runs when let through; "request_pseudo" runs as a pseudo batch, as
// on the xAI road. `calls` counts every call the model made until the Stop, refused ones too
// (null: not counted).
providers::ToolTextRunner provider_tool_runner(const RunContext& run,
                                               std::shared_ptr<std::atomic<std::uint64_t>> calls);

// The loop the road calls; tests put in a stand-in.
using ProviderLoop =
    std::function<providers::AgentLoopOutcome(providers::AgentLoopRequest, const providers::ProviderKeys&)>;
void set_provider_loop(ProviderLoop loop);

std::expected<AgentRunResponse, std::string> run_provider_road(RunContext& run);

}  // namespace kestrune::commands::agent::session
