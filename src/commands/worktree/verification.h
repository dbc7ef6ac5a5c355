#pragma once
// Verification of an agent's worktree with the project's own tests: the framework is found by
// its marker file, its test command runs, and the pass and fail counts are read from its output.

#include <cstdint>
#include <expected>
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
  // Why the tests did not run at all (the test tool is missing or cannot start): no verdict on
  // the code, so no fix pass follows.
  std::optional<std::string> not_run;
};

inline constexpr std::size_t kTestOutputLimit = 5000;

TestFramework detect_test_framework(std::string_view worktree);
std::optional<std::string> framework_name(TestFramework framework);

struct TestCommand {
  std::string program;
  std::vector<std::string> args;
};
TestCommand test_command(TestFramework framework);

// The full path of `program` in a folder of PATH where it is an executable file.
std::optional<std::string> program_on_path(std::string_view program);

// The framework's test command when its tool can start here: for pytest the first of python3 and
// python that imports pytest. Otherwise why not: "pytest is not installed (neither python3 nor
// python can import it)", "<tool> is not installed".
std::expected<TestCommand, std::string> runnable_test_command(TestFramework framework, std::string_view worktree,
                                                              const AgentLimits& limits);

std::optional<std::uint32_t> number_before(std::string_view line, std::string_view marker);
TestCounts parse_cargo_test_output(std::string_view output);
TestCounts parse_go_test_output(std::string_view output);
TestCounts parse_node_test_output(std::string_view output);
TestCounts parse_pytest_output(std::string_view output);

// Runs the tests and sends "agent_verification" with `attempt`. A test tool that is missing or
// cannot start gives no verdict: `not_run` holds the reason and `passed` stays false.
VerificationResult verify_worktree(std::string_view worktree, const std::shared_ptr<shell::AppHandle>& app,
                                   std::string_view arena_id, std::string_view agent_id, std::uint64_t attempt,
                                   const AgentLimits& limits);

std::string build_fix_message(const VerificationResult& result, std::uint64_t attempt);

// The first `count` characters (code points) of `text`.
std::string first_chars(std::string_view text, std::size_t count);

}  // namespace kestrune::commands::worktree
