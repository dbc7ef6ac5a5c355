#pragma once
// The two run steps of the code tool: `run_process` starts one prepared process, feeds it optional
// standard input, waits under a time-out and collects its output; `run_program` is its short form.
// A time-out is an answer (timed_out set, the time-out message as standard error), not an error.
// Every child runs without the credential variables and is killed when its stop token fires.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "tool_error/tool_error.h"

namespace tool_code_exec {

struct RunOutput {
  std::string stdout_text;  // UTF-8 with invalid bytes replaced
  std::string stderr_text;  // on a time-out: "Process timed out after {}ms"
  std::optional<std::int32_t> exit_code;  // none when ended by a signal or timed out
  bool timed_out = false;
};

struct ProcessCommand {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> working_dir;
  std::stop_token stop;
  // The child's TMPDIR: a compiler cut short by the time-out or a stop leaves its temporaries
  // there, so they go with the folder instead of staying in the user's.
  std::optional<std::string> temp_dir;
};

// Errors (execution failed): "Failed to spawn process: {}", "Process error: {}".
tool_error::ToolResult<RunOutput> run_process(const ProcessCommand& command, const std::optional<std::string>& stdin_text,
                                              std::uint64_t timeout_ms);
tool_error::ToolResult<RunOutput> run_program(const std::string& program, const std::vector<std::string>& args,
                                              std::uint64_t timeout_ms, std::stop_token stop = {},
                                              std::optional<std::string> temp_dir = std::nullopt);

}  // namespace tool_code_exec
