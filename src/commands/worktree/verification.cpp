#include "commands/worktree/verification.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/formatting.h"
#include "base/utf8.h"
#include "commands/worktree/agent_tools.h"
#include "commands/worktree/worktree_events.h"

namespace kestrune::commands::worktree {
namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Test output is trimmed and split into words at Unicode white space, not only ASCII's.
std::string_view trim(std::string_view text) { return base::trim_whitespace(text); }

std::optional<std::uint32_t> read_number(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty() || word.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 4294967295ULL) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::uint32_t> number_before(std::string_view line, std::string_view marker) {
  const auto at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view word = base::last_word(line.substr(0, at));
  if (word.empty()) return std::nullopt;
  return read_number(word);
}

TestCounts parse_cargo_test_output(std::string_view output) {
  TestCounts counts;
  for (auto line : lines_of(output)) {
    if (line.find("test result:") != std::string_view::npos) {
      if (auto n = number_before(line, " passed")) counts.passed += *n;
      if (auto n = number_before(line, " failed")) counts.failed += *n;
    }
    if (line.starts_with("test ") && line.ends_with("FAILED")) {
      std::string_view name = line;
      if (line.ends_with(" ... FAILED") && line.size() >= 16) {
        name = line.substr(5, line.size() - 5 - std::string_view(" ... FAILED").size());
      }
      counts.failures.emplace_back(trim(name));
    }
  }
  return counts;
}

TestCounts parse_go_test_output(std::string_view output) {
  TestCounts counts;
  for (auto line : lines_of(output)) {
    if (line.size() < 9) continue;
    if (line.starts_with("--- PASS:")) ++counts.passed;
    if (line.starts_with("--- FAIL:")) {
      ++counts.failed;
      std::string name = "unknown";
      if (line.starts_with("--- FAIL: ")) {
        if (const auto word = base::first_word(line.substr(10)); !word.empty()) name = std::string(word);
      }
      counts.failures.push_back(std::move(name));
    }
  }
  return counts;
}

TestCounts parse_node_test_output(std::string_view output) {
  TestCounts counts;
  for (auto raw : lines_of(output)) {
    const auto line = trim(raw);
    if (auto n = number_before(line, " passing")) counts.passed += *n;
    if (auto n = number_before(line, " failing")) counts.failed += *n;
    if (line.size() > 5 && line.starts_with("Tests:")) {
      if (auto n = number_before(line, " passed"); n && *n > counts.passed) counts.passed = *n;
      if (auto n = number_before(line, " failed"); n && *n > counts.failed) counts.failed = *n;
    }
    if (line.starts_with("FAIL ")) counts.failures.emplace_back(trim(line.substr(5)));
  }
  return counts;
}

TestCounts parse_pytest_output(std::string_view output) {
  TestCounts counts;
  for (auto raw : lines_of(output)) {
    const auto line = trim(raw);
    if (line.find(" passed") != std::string_view::npos && line.starts_with("=")) {
      if (auto n = number_before(line, " passed")) counts.passed = *n;
      if (auto n = number_before(line, " failed")) counts.failed = *n;
    }
    if (line.starts_with("FAILED ")) counts.failures.emplace_back(trim(line.substr(7)));
  }
  return counts;
}

TestFramework detect_test_framework(std::string_view worktree) {
  const std::filesystem::path root{std::string(worktree)};
  const std::pair<std::string_view, TestFramework> markers[] = {{"Cargo.toml", TestFramework::Cargo},
                                                                {"go.mod", TestFramework::Go},
                                                                {"package.json", TestFramework::Npm},
                                                                {"pyproject.toml", TestFramework::Pytest},
                                                                {"setup.py", TestFramework::Pytest}};
  for (const auto& [file, framework] : markers) {
    std::error_code error;
    if (std::filesystem::exists(root / std::string(file), error)) return framework;
  }
  return TestFramework::None;
}

std::optional<std::string> framework_name(TestFramework framework) {
  switch (framework) {
    case TestFramework::Cargo: return "cargo";
    case TestFramework::Go: return "go";
    case TestFramework::Npm: return "npm";
    case TestFramework::Pytest: return "pytest";
    case TestFramework::None: break;
  }
  return std::nullopt;
}

TestCommand test_command(TestFramework framework) {
  switch (framework) {
    case TestFramework::Cargo: return {"cargo", {"test", "--", "--color=never"}};
    case TestFramework::Go: return {"go", {"test", "-v", "-timeout", "30s", "./..."}};
    case TestFramework::Npm: return {"sh", {"-c", "npm test 2>&1"}};
    case TestFramework::Pytest: return {"python3", {"-m", "pytest", "-v", "--tb=short"}};
    case TestFramework::None: break;
  }
  return {};
}

std::optional<std::string> program_on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      const auto candidate = std::filesystem::path(std::string(folder)) / std::string(program);
      if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return candidate.string();
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::expected<TestCommand, std::string> runnable_test_command(TestFramework framework, std::string_view worktree,
                                                              const AgentLimits& limits) {
  auto command = test_command(framework);
  if (framework == TestFramework::Pytest) {
    // A stock system may have only python3, or a python without pytest beside a python3 with it.
    for (std::string_view interpreter : {"python3", "python"}) {
      if (!program_on_path(interpreter)) continue;
      auto probe = run_agent_program(interpreter, {"-c", "import pytest"}, worktree, limits);
      if (probe && probe->succeeded()) {
        command.program = std::string(interpreter);
        return command;
      }
    }
    return std::unexpected(std::string("pytest is not installed (neither python3 nor python can import it)"));
  }
  const std::string tool = framework == TestFramework::Npm ? "npm" : command.program;
  if (!program_on_path(tool)) return std::unexpected(tool + " is not installed");
  return command;
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(text.substr(0, at));
}

VerificationResult verify_worktree(std::string_view worktree, const std::shared_ptr<shell::AppHandle>& app,
                                   std::string_view arena_id, std::string_view agent_id, std::uint64_t attempt,
                                   const AgentLimits& limits) {
  VerificationResult result;
  const auto framework = detect_test_framework(worktree);
  if (framework == TestFramework::None) {
    result.output = "No test framework detected — verification skipped";
    result.passed = true;
  } else {
    result.framework = framework_name(framework);
    const auto started = std::chrono::steady_clock::now();
    auto command = runnable_test_command(framework, worktree, limits);
    auto ran = command ? run_agent_program(command->program, command->args, worktree, limits)
                       : std::expected<process::RunResult, std::string>(std::unexpected(command.error()));
    result.duration_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    if (!command) {
      result.not_run = command.error();
      result.output = "Failed to execute test command: " + command.error();
    } else if (!ran) {
      result.not_run = "the test command could not start: " + ran.error();
      result.output = "Failed to execute test command: " + ran.error();
    } else {
      const std::string joined = base::to_utf8_lossy(ran->out.bytes) + "\n" + base::to_utf8_lossy(ran->err.bytes);
      TestCounts counts;
      switch (framework) {
        case TestFramework::Cargo: counts = parse_cargo_test_output(joined); break;
        case TestFramework::Go: counts = parse_go_test_output(joined); break;
        case TestFramework::Npm: counts = parse_node_test_output(joined); break;
        default: counts = parse_pytest_output(joined); break;
      }
      result.passed = ran->succeeded() && counts.failed == 0;
      result.output = cut_with_note(joined, kTestOutputLimit);
      result.failures = std::move(counts.failures);
      result.tests_passed = counts.passed;
      result.tests_failed = counts.failed;
    }
  }
  emit_worktree_event(app, agent_verification_event(arena_id, agent_id, attempt, result.passed, result.tests_passed,
                                                    result.tests_failed, first_chars(result.output, 500),
                                                    result.not_run));
  return result;
}

std::string build_fix_message(const VerificationResult& result, std::uint64_t attempt) {
  std::string message = "VERIFICATION FAILED (attempt " + std::to_string(attempt) +
                        "). You are NOT done yet.\n\nTests passed: " + std::to_string(result.tests_passed) +
                        "  Tests failed: " + std::to_string(result.tests_failed);
  if (!result.failures.empty()) {
    message += "\n\nFailed tests:\n";
    const auto bullets = base::bullet_lines(result.failures);
    for (std::size_t i = 0; i < bullets.size(); ++i) message += (i ? "\n" : "") + bullets[i];
  }
  message += "\n\nTest output (truncated):\n";
  message += first_chars(result.output, 3000);
  message += "\n\nDo NOT stop. Fix the code and run tests again.";
  return message;
}

}  // namespace kestrune::commands::worktree
