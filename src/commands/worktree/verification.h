#pragma once
// Verification of an agent's worktree with the project's own tests: the framework is found by
// its marker file, its test command runs, and the pass and fail counts are read from its output.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/worktree/agent_process.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::worktree {

enum class TestFramework { Cargo, Go, Npm, Pytest, None };

struct TestCounts {
  std::uint32_t passed = 0;
  std::uint32_t failed = 0;
  std::vector<std::string> failures;
};

struct VerificationResult {
  std::string output;
  std::vector<std::string> failures;
  std::optional<std::string> framework;
  std::uint64_t duration_ms = 0;
  std::uint32_t tests_passed = 0;
  std::uint32_t tests_failed = 0;
  bool passed = false;
};

inline constexpr std::size_t kTestOutputLimit = 5000;

TestFramework detect_test_framework(std::string_view worktree);
std::optional<std::string> framework_name(TestFramework framework);

struct TestCommand {
  std::string program;
  std::vector<std::string> args;
};
TestCommand test_command(TestFramework framework);

std::optional<std::uint32_t> number_before(std::string_view line, std::string_view marker);
TestCounts parse_cargo_test_output(std::string_view output);
TestCounts parse_go_test_output(std::string_view output);
TestCounts parse_node_test_output(std::string_view output);
TestCounts parse_pytest_output(std::string_view output);

// Runs the tests (a program that cannot start is a failed verification) and sends
// "agent_verification" with `attempt`.
VerificationResult verify_worktree(std::string_view worktree, const std::shared_ptr<shell::AppHandle>& app,
                                   std::string_view arena_id, std::string_view agent_id, std::uint64_t attempt,
                                   const AgentLimits& limits);

std::string build_fix_message(const VerificationResult& result, std::uint64_t attempt);

// The first `count` characters (code points) of `text`.
std::string first_chars(std::string_view text, std::size_t count);

}  // namespace kestrune::commands::worktree
