#include "tool_code_exec/executor.h"

#include <chrono>

#include "base/logger.h"
#include "base/utf8.h"
#include "process/child_process.h"
#include "process/secret_env.h"

namespace tool_code_exec {

tool_error::ToolResult<RunOutput> run_process(const ProcessCommand& command, const std::optional<std::string>& stdin_text,
                                              std::uint64_t timeout_ms) {
  // The process layer gives the child its own process group, standard input from /dev/null unless
  // text is given, and kills the whole group and reaps it at the time-out, and with end_group at
  // the program's end too: what the model's code left running goes with the call.
  kestrune::process::RunOptions options;
  options.end_group = true;
  options.working_dir = command.working_dir;
  kestrune::process::without_secrets(options);
  if (command.temp_dir) options.env.push_back({"TMPDIR", *command.temp_dir});
  options.stop = command.stop;
  options.stdin_text = stdin_text;
  options.timeout = std::chrono::milliseconds(timeout_ms);
  auto run = kestrune::process::run(command.program, command.args, options);
  if (!run) return std::unexpected(tool_error::ToolError::execution_failed("Failed to spawn process: " + run.error()));

  RunOutput output;
  if (run->ending == kestrune::process::Ending::TimedOut) {
    const std::string message = "Process timed out after " + std::to_string(timeout_ms) + "ms";
    kestrune::base::logger_for("tool_code_exec::executor")->warn("{}", message);
    output.stderr_text = message;
    output.timed_out = true;
    return output;
  }
  output.stdout_text = kestrune::base::to_utf8_lossy(run->out.bytes);
  output.stderr_text = kestrune::base::to_utf8_lossy(run->err.bytes);
  if (run->ending == kestrune::process::Ending::Exited) output.exit_code = run->exit_code;
  return output;
}

tool_error::ToolResult<RunOutput> run_program(const std::string& program, const std::vector<std::string>& args,
                                              std::uint64_t timeout_ms, std::stop_token stop,
                                              std::optional<std::string> temp_dir) {
  return run_process(ProcessCommand{program, args, std::nullopt, std::move(stop), std::move(temp_dir)}, std::nullopt,
                     timeout_ms);
}

}  // namespace tool_code_exec
