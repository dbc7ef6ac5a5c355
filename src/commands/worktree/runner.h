#pragma once
// One arena agent's work in its worktree: passes of the provider agent loop with the arena
// tools, a usage row and a commit after each pass, and, with verification on, the project's
// tests with fix passes while they fail.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "commands/worktree/agent_process.h"
#include "commands/worktree/arena_keys.h"
#include "commands/worktree/arena_records.h"
#include "commands/worktree/verification.h"
#include "providers/agent_loop.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::worktree {

struct AgentRunOutcome {
  std::string output;
  double cost = 0;
  std::uint64_t iterations = 0;
  std::vector<VerificationResult> verifications;
};

// The provider loop a pass runs through: providers::run_agent, or a stand-in in tests.
using AgentLoopFn = std::function<providers::AgentLoopOutcome(providers::AgentLoopRequest, const providers::ProviderKeys&)>;

struct AgentRunInput {
  ArenaKeys keys;
  Arena arena;
  ArenaAgent agent;
  AgentRunConfig config;
  std::shared_ptr<shell::AppHandle> app;
  AgentLimits limits;
  AgentLoopFn loop;  // empty: providers::run_agent
};

std::string first_pass_system_prompt(const ArenaAgent& agent, std::string_view source_branch);
std::string fix_pass_system_prompt(const ArenaAgent& agent);

// "reading src/a.rs", "running: <first 60 bytes>", …
std::string tool_call_summary(std::string_view tool, const nlohmann::json& args);

std::expected<AgentRunOutcome, std::string> run_agent(const AgentRunInput& input);

}  // namespace kestrune::commands::worktree
