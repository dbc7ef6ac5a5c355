#pragma once
// Every tool call of an agent run passes here: inside the run's sandbox when one is running (file
// tools on its workspace, commands and code in it), otherwise through the tool router and the
// executor. Each call is timed and written to the tool-use log.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/agent/session/sandbox_backend.h"
#include "tools/tool_call_context.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::agent::session {

// One named call outside the main loop: the router, then the executor when the router declines.
// Arguments that are not JSON run with an empty object. Its text passes the filter of every tool
// result (permissions::shown_tool_result), as in run_sandbox_call.
std::string execute_tool_call(std::string_view tool_name, std::string_view arguments,
                              const tools::ToolCallContext& context);

// Browser tools inside a running sandbox go to the sandbox browser controller; tests put in a
// stand-in.
using BrowserController =
    std::function<std::string(std::string_view tool_name, std::string_view arguments, SandboxBackend& sandbox,
                              std::string_view call_id, const std::shared_ptr<shell::AppHandle>& app)>;
void set_browser_controller(BrowserController controller);

// What the runner made of one call: the text for the model, and whether the runner itself could
// not carry the call out (the sandbox failed or has stopped, or no tool has the name). A tool's or
// a program's own text never sets it, whatever it reads like.
struct RanCall {
  std::string text;
  bool failed = false;
};

// The call's text, also for failures ("Sandbox exec error: ...", "Sandbox path error: ..."), past
// the filter of every tool result (permissions::shown_tool_result): no login of git's in it.
// `judged_for_sandbox`: the guards let the call through as one the sandbox runs (the sandbox set
// runs there unasked); when the sandbox no longer runs, such a call does not run on the host.
RanCall run_sandbox_call(std::string_view tool_name, std::string_view arguments, tools::ToolCallContext context,
                         const std::shared_ptr<SandboxBackend>& sandbox, bool judged_for_sandbox = false);
// The same call's text alone.
std::string run_sandbox_code(std::string_view tool_name, std::string_view arguments, tools::ToolCallContext context,
                             const std::shared_ptr<SandboxBackend>& sandbox, bool judged_for_sandbox = false);

// What a call judged for a sandbox answers when the sandbox has stopped since.
inline constexpr std::string_view kSandboxStopped =
    "Sandbox exec error: the sandbox is no longer running; the call did not run";

// The sandbox command line of execute_command: the command, then each text argument as one
// single-quoted shell word.
std::string sandbox_command_line(std::string_view arguments);
// The sandbox command line of execute_code, writing the code to `source_stem` + extension.
std::string sandbox_code_line(std::string_view arguments, std::string_view source_stem);
// "(exit code N)", or the output, "--- stderr ---" and the exit code when not 0.
std::string format_exec_output(const ExecOutput& output);
// The sandbox's own answer in place of a tool's: the call did not run there.
bool is_sandbox_failure(std::string_view result);
// The tool-use log's verdict on a result text.
bool is_logged_as_error(std::string_view result);

}  // namespace kestrune::commands::agent::session
