#pragma once
// One attempt's verification: the task's three files laid out in its workspace, then
// "go test -v -timeout 30s ./..." through the user's shell there. The test run sees none of this
// program's credentials, reaches no module proxy, and is killed with its process group when it
// outlives its own time limit.

#include <chrono>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>

#include "commands/swarm_bench/task_bank.h"

namespace kestrune::commands::swarm_bench {

inline constexpr std::string_view kGoTestCommand = "go test -v -timeout 30s ./...";
// The tests' own 30 s plus building them.
inline constexpr std::chrono::milliseconds kGoTestTimeout = std::chrono::minutes(3);
inline constexpr std::size_t kGoTestOutputCap = 1024 * 1024;

// Creates the folder with its parents and writes template.go, solution_test.go and go.mod, in
// that order, replacing earlier copies; stops at the first failure.
std::expected<void, std::string> lay_out_task_files(const std::filesystem::path& workspace,
                                                    const BenchTaskFiles& files);

struct TestOutcome {
  bool passed = false;
  // Standard output, then "\nstderr: " and standard error when there is any, trimmed.
  std::string output;
};

// Runs the Go tests in the workspace; a stop request kills them (and counts as failed).
TestOutcome run_go_tests(const std::filesystem::path& workspace, std::stop_token stop = {});

}  // namespace kestrune::commands::swarm_bench
