#include "commands/worktree/agent_process.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "commands/worktree/agent_confinement.h"

namespace kestrune::commands::worktree {
namespace {

constexpr std::array<std::string_view, 18> kSecrets = {
    "ANTHROPIC_API_KEY", "OPENAI_API_KEY",    "XAI_API_KEY",       "XAI_MANAGEMENT_KEY",
    "GEMINI_API_KEY",    "GENAI_API_KEY",     "DEEPSEEK_API_KEY",  "TAI_API_KEY",
    "GITHUB_TOKEN",      "ALPACA_API_KEY",    "ALPACA_API_SECRET", "BRAVE_SEARCH_API_KEY",
    "CLOUDFLARE_API_TOKEN", "JOPLIN_API_TOKEN", "SURREALDB_CLOUD_TOKEN", "KESTRUNE_ARENA_COMPAT_API_KEY",
    "GH_TOKEN",          "GOOGLE_API_KEY",
};

}  // namespace

std::span<const std::string_view> secret_variables() { return kSecrets; }

process::RunOptions agent_run_options(std::string_view worktree, const AgentLimits& limits) {
  process::RunOptions options;
  options.working_dir = std::string(worktree);
  for (auto name : kSecrets) options.env.push_back({std::string(name), std::nullopt});
  options.stop = limits.stop;
  const auto now = std::chrono::steady_clock::now();
  if (limits.deadline == std::chrono::steady_clock::time_point::max()) {
    options.timeout = std::chrono::hours(24);
  } else {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - now);
    options.timeout = std::max(left, std::chrono::milliseconds(1));
  }
  return options;
}

std::expected<process::RunResult, std::string> run_agent_program(std::string_view program,
                                                                 const std::vector<std::string>& args,
                                                                 std::string_view worktree,
                                                                 const AgentLimits& limits) {
  if (!limits.confine) return process::run(program, args, agent_run_options(worktree, limits));
  const char* home = std::getenv("HOME");
  return process::run("bwrap", confined_arguments(worktree, home ? home : "", program, args),
                      agent_run_options(worktree, limits));
}

}  // namespace kestrune::commands::worktree
