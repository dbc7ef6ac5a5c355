#include "commands/worktree/agent_process.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "commands/worktree/agent_confinement.h"
#include "process/secret_env.h"

namespace kestrune::commands::worktree {

process::RunOptions agent_run_options(std::string_view worktree, const AgentLimits& limits) {
  process::RunOptions options;
  options.working_dir = std::string(worktree);
  options.end_group = true;
  process::without_secrets(options);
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
  return process::run_in_bubblewrap("bwrap", confined_options(worktree, home ? home : ""), program, args,
                                    agent_run_options(worktree, limits));
}

}  // namespace kestrune::commands::worktree
