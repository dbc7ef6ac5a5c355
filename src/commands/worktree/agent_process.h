#pragma once
// How an arena runs the programs its agents ask for (shell commands, grep, test suites): in the
// agent's worktree, without the key and token variables this program reads, bounded by the
// arena's remaining time, stopped with the run and, when the arena is confined, inside bubblewrap.

#include <chrono>
#include <expected>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "process/child_process.h"

namespace kestrune::commands::worktree {

// What an agent's child program runs under.
struct AgentLimits {
  std::stop_token stop;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  bool confine = false;  // run inside bubblewrap (agent_confinement.h)
};

// Options for one child: the worktree as working folder, the secrets removed, the time left as
// time-out (at least a millisecond), the stop token, and its whole group ended with it.
process::RunOptions agent_run_options(std::string_view worktree, const AgentLimits& limits);

std::expected<process::RunResult, std::string> run_agent_program(std::string_view program,
                                                                 const std::vector<std::string>& args,
                                                                 std::string_view worktree,
                                                                 const AgentLimits& limits);

}  // namespace kestrune::commands::worktree
