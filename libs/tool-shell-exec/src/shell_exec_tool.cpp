#include "tool_shell_exec/shell_exec_tool.h"

#include <chrono>

#include "base/utf8.h"
#include "process/child_process.h"
#include "process/secret_env.h"

namespace tool_shell_exec {

tool_error::ToolResult<ShellExecOutput> ShellExecTool::execute(const ShellExecInput& input, std::stop_token stop) {
  const ShellRequest request = build_shell_request(input);
  if (auto admitted = validate_shell_command(request); !admitted) return std::unexpected(admitted.error());

  const auto started = std::chrono::steady_clock::now();
  std::string program;
  std::vector<std::string> args;
  if (request.use_shell) {
    // The shell the guard reads the line as, not the one the system names sh.
    program = "/bin/bash";
    args = {"-c", shell_line(request)};
  } else {
    // The very words the guards judged.
    auto words = program_words(request.command, request.args)->words;  // the guard split them once already
    program = words.front();  // the guard admitted a named program, so there is a first word
    args.assign(words.begin() + 1, words.end());
  }

  kestrune::process::RunOptions options;
  // Nothing the command left running outlives the call (bubblewrap's namespace ends it as well).
  options.end_group = true;
  options.working_dir = request.working_dir;
  kestrune::process::without_secrets(options);
  for (const auto& [name, value] : request.env) options.env.push_back({name, value});
  options.stdin_text = request.stdin_text;
  options.timeout = std::chrono::milliseconds(request.timeout_ms);
  options.output_cap = std::max(request.max_stdout_bytes, request.max_stderr_bytes);
  options.stop = std::move(stop);
  auto run = input.confinement
                 ? kestrune::process::run_confined(*input.confinement, std::move(program), std::move(args), options)
                 : kestrune::process::run(program, args, options);
  if (!run) return std::unexpected(tool_error::ToolError::internal("Failed to spawn command: " + run.error()));

  ShellExecOutput output;
  output.command = command_line(request);
  output.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  if (run->ending == kestrune::process::Ending::TimedOut) {
    output.stderr_text = "Command timed out after " + std::to_string(request.timeout_ms) + "ms";
    output.signal = 9;
    output.timed_out = true;
    return output;
  }
  // Killed on the run's stop: the answer says the user stopped it, not that time ran out.
  if (run->ending == kestrune::process::Ending::Cancelled) {
    output.stderr_text = std::string(kStoppedText);
    output.signal = 9;
    return output;
  }
  auto capped = [](const kestrune::process::CapturedOutput& captured, std::size_t cap, bool& truncated) {
    truncated = captured.truncated || captured.bytes.size() >= cap;
    std::string_view kept(captured.bytes);
    if (kept.size() > cap) kept = kept.substr(0, cap);
    // A cut may split a character; its bytes become one replacement character.
    return kestrune::base::to_utf8_lossy(kept);
  };
  output.stdout_text = capped(run->out, request.max_stdout_bytes, output.stdout_truncated);
  output.stderr_text = capped(run->err, request.max_stderr_bytes, output.stderr_truncated);
  if (run->ending == kestrune::process::Ending::Exited) output.exit_code = run->exit_code;
  if (run->ending == kestrune::process::Ending::Signalled) output.signal = run->signal;
  return output;
}

}  // namespace tool_shell_exec
