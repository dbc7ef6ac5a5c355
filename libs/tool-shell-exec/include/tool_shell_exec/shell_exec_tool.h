#pragma once
// The shell tool's entry point: the guard, then one child run through the program's process layer
// (its own process group, standard input from /dev/null unless text is given, killed and reaped at
// its time-out).

#include <cstdint>
#include <optional>
#include <string>

#include "tool_error/tool_error.h"
#include "tool_shell_exec/shell_guard.h"

namespace tool_shell_exec {

struct ShellExecOutput {
  std::string stdout_text;  // UTF-8, invalid bytes replaced; at most the request's cap
  std::string stderr_text;
  std::optional<std::int32_t> exit_code;  // none when ended by a signal or the time-out
  bool timed_out = false;
  bool stdout_truncated = false;
  bool stderr_truncated = false;
};

class ShellExecTool {
 public:
  // A refusal of the guard is the answer, without starting anything; "Failed to spawn process:
  // {}" (execution failed) when the program cannot be started.
  static tool_error::ToolResult<ShellExecOutput> execute(const ShellExecInput& input);
};

}  // namespace tool_shell_exec
