#include "commands/hooks/shell_command.h"

#include <algorithm>

#include "base/fill.h"
#include "base/utf8.h"
#include "knowledge/unicode_text.h"
#include "process/secret_env.h"

namespace kestrune::commands::hooks {
namespace {

constexpr std::size_t kCheckStreamLimit = 8192;

std::string bounded(std::string_view bytes) {
  std::string text = base::to_utf8_lossy(bytes);
  if (text.size() <= kCheckStreamLimit) return text;
  const std::size_t cut = knowledge::floor_char_boundary(text, kCheckStreamLimit);
  return text.substr(0, cut) + base::fill("...\n[truncated — {} total bytes]", text.size());
}

}  // namespace

std::string default_shell() { return base::utf8_env("SHELL").value_or("/bin/bash"); }

ShellInvocation shell_command(std::string_view command) { return {default_shell(), {"-c", std::string(command)}}; }

ShellInvocation model_shell_command(std::string_view command) {
  return {std::string(kGuardShell), {"-c", std::string(command)}};
}

std::expected<process::RunResult, std::string> run_shell(std::string_view command, const process::RunOptions& options) {
  const auto invocation = shell_command(command);
  return process::run(invocation.program, invocation.args, options);
}

std::expected<process::RunResult, std::string> run_confined_shell(std::string_view command,
                                                                  const process::Confinement& where,
                                                                  const process::RunOptions& options) {
  auto invocation = model_shell_command(command);
  // Nothing it left running outlives it, confined or not.
  process::RunOptions ended = options;
  ended.end_group = true;
  return process::run_confined(where, std::move(invocation.program), std::move(invocation.args), ended);
}

CheckOutput run_edit_check(std::string_view command, const std::string& folder, std::chrono::seconds timeout,
                           std::stop_token stop) {
  CheckOutput output;
  process::RunOptions options;
  options.working_dir = folder;
  options.end_group = true;
  options.timeout = timeout;
  process::without_secrets(options);
  options.stop = std::move(stop);
  const auto invocation = model_shell_command(command);
  auto result = process::run(invocation.program, invocation.args, options);
  if (!result) {
    output.stderr_text = "Failed to execute command: " + result.error();
    return output;
  }
  if (result->ending == process::Ending::TimedOut) {
    output.stderr_text = base::fill("Command timed out after {}s", static_cast<std::uint64_t>(timeout.count()));
    return output;
  }
  // Killed on the run's stop: the answer says so, as a tool call stopped by the user does.
  if (result->ending == process::Ending::Cancelled) {
    output.stderr_text = std::string(kCheckStoppedText);
    return output;
  }
  output.stdout_text = bounded(result->out.bytes);
  output.stderr_text = bounded(result->err.bytes);
  output.exited = result->ending == process::Ending::Exited;
  output.exit_code = output.exited ? result->exit_code : 0;
  output.success = result->succeeded();
  return output;
}

std::chrono::seconds verify_timeout(const nlohmann::json& args) {
  if (args.is_object()) {
    auto found = args.find("timeout_sec");
    if (found != args.end() && found->is_number_unsigned())
      return std::chrono::seconds(std::min<std::uint64_t>(found->get<std::uint64_t>(), 300));
  }
  return std::chrono::seconds(120);
}

std::string format_check_report(const CheckOutput& output) {
  std::string report = output.success ? "PASS" : "FAIL";
  if (output.exited) report += base::fill(" (exit {})", output.exit_code);
  report += "\n";
  if (!output.stdout_text.empty()) report += "── stdout ──\n" + output.stdout_text + "\n";
  if (!output.stderr_text.empty()) report += "── stderr ──\n" + output.stderr_text + "\n";
  return report;
}

}  // namespace kestrune::commands::hooks
