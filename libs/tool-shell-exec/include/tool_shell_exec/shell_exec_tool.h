#pragma once
// The shell tool's entry point: the guard, then one child run through the program's process layer
// (its own process group, standard input from /dev/null unless text is given, the credential
// variables removed, killed and reaped at its time-out or at once when `stop` is requested).

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "tool_error/tool_error.h"
#include "tool_shell_exec/shell_guard.h"

namespace tool_shell_exec {

struct ShellExecOutput {
  std::string command;      // the command, a blank and the arguments joined by blanks
  std::string stdout_text;  // UTF-8, invalid bytes replaced; at most the request's cap
  std::string stderr_text;  // on a time-out: "Command timed out after {}ms"; on a stop: kStoppedText
  std::optional<std::int32_t> exit_code;  // when the child exited by itself
  std::optional<std::int32_t> signal;     // the signal that ended it; 9 after a time-out or a stop
  std::uint64_t duration_ms = 0;          // from the guard's end to the end of the wait
  bool stdout_truncated = false;          // the bytes kept reached the cap
  bool stderr_truncated = false;
  bool timed_out = false;
};

// What a run ended by the caller's stop answers on standard error.
inline constexpr std::string_view kStoppedText = "CANCELLED: Agent stopped by user";

class ShellExecTool {
 public:
  // A refusal of the guard is the answer, without starting anything; "Failed to spawn command:
  // {}" (internal) when the program cannot be started. A stopped run is killed like a timed-out
  // one but answers kStoppedText, with timed_out false.
  static tool_error::ToolResult<ShellExecOutput> execute(const ShellExecInput& input, std::stop_token stop = {});
};

}  // namespace tool_shell_exec
