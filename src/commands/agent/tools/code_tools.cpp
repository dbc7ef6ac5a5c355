#include "commands/agent/tools/code_tools.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/fill.h"
#include "base/shell_quoting.h"
#include "tools/approval_args.h"
#include "tools/tool_arguments.h"
#include "tool_code_exec/code_exec_tool.h"
#include "tool_shell_exec/shell_exec_tool.h"

namespace kestrune::commands::agent::tools {
namespace {

constexpr std::uint64_t kDefaultCommandTimeoutMs = 30'000;
constexpr std::uint64_t kLongestCommandTimeoutSecs = 300;
constexpr std::uint64_t kCodeTimeoutMs = 30'000;
constexpr std::size_t kOutputCap = 524'288;

std::optional<std::string> working_folder(const ExecutorContext& context) {
  if (context.sandbox_path.empty()) return std::nullopt;
  return context.sandbox_path;
}

// Standard output, "[stderr]\n…", "[timed out]", then the exit part when asked for; "(no output)"
// when nothing applies.
std::string assemble_output(const std::string& out, const std::string& err, bool timed_out,
                            std::optional<std::int32_t> exit_code, bool with_exit_part) {
  std::vector<std::string> parts;
  if (!out.empty()) parts.push_back(out);
  if (!err.empty()) parts.push_back("[stderr]\n" + err);
  if (timed_out) parts.emplace_back("[timed out]");
  if (with_exit_part)
    parts.push_back("[exit code: " + (exit_code ? std::to_string(*exit_code) : std::string("signal")) + "]");
  if (parts.empty()) return "(no output)";
  std::string text = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) text += "\n" + parts[i];
  return text;
}

}  // namespace

std::string execute_command_tool(const nlohmann::json& arguments, const ExecutorContext& context) {
  tool_shell_exec::ShellExecInput input;
  input.command = args::text(arguments, "command");
  input.args = args::text_list(arguments, "args");
  input.working_dir = working_folder(context);
  const auto timeout_secs = args::optional_count(arguments, "timeout_secs");
  input.timeout_ms = timeout_secs ? std::min(*timeout_secs, kLongestCommandTimeoutSecs) * 1000 : kDefaultCommandTimeoutMs;
  input.max_stdout_bytes = kOutputCap;
  input.max_stderr_bytes = kOutputCap;
  if (context.confine_commands) {
    // An autonomous worker gets no network but a loopback of its own, so the host's local services
    // stay out of its reach. The repository's own folder stays read-only: this program commits
    // there, outside the confinement, and a command must not leave it configuration that git
    // would act on.
    process::Confinement where{.workspace = context.sandbox_path};
    if (!context.sandbox_path.empty()) where.read_only_inside.push_back(context.sandbox_path + "/.git");
    input.confinement = std::move(where);
  }
  auto result = tool_shell_exec::ShellExecTool::execute(input, context.stop);
  if (!result) return "Error executing command: " + result.error().display();
  const bool exited_zero = result->exit_code == 0;
  return assemble_output(result->stdout_text, result->stderr_text, result->timed_out, result->exit_code, !exited_zero);
}

std::string execute_code_tool(const nlohmann::json& arguments, const ExecutorContext& context) {
  tool_code_exec::CodeExecInput input;
  input.language = args::text(arguments, "language", "python");
  input.code = args::text(arguments, "code");
  input.working_dir = working_folder(context);
  input.timeout_ms = kCodeTimeoutMs;
  input.stop = context.stop;
  auto result = tool_code_exec::CodeExecTool::execute(input);
  // The toolkit's own text follows the lead-in, without the kind's prefix.
  if (!result) {
    const auto& error = result.error();
    return "Error executing code: " +
           (error.kind == tool_error::ToolErrorKind::Timeout ? error.display() : error.message);
  }
  return assemble_output(result->stdout_text, result->stderr_text, result->timed_out, result->exit_code,
                         !result->success);
}

// The command as the model wrote it (all of it as $'...' where a character of it would go
// unseen), then each extra argument as the one word it is, quoted where bash would need it: what
// runs can be read from the line.
ToolApprovalText execute_command_question(const ApprovalArgs& a) {
  std::string preview = base::shown_text(a.text("command"));
  if (auto args = a.texts("args"); args && !args->empty()) preview += " " + base::shell_arguments(*args);
  return {"Execute shell command", preview};
}

ToolApprovalText execute_code_question(const ApprovalArgs& a) {
  const std::string code = a.text("code");
  return {base::fill("Execute {} code ({} chars)", a.text("language", "unknown"), code.size()), code};
}

}  // namespace kestrune::commands::agent::tools
