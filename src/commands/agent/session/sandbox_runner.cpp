#include "commands/agent/session/sandbox_runner.h"

#include "commands/agent/session/browser_controller.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>

#include "tools/executor.h"
#include "tools/router.h"
#include "commands/hooks/hook_runner.h"
#include "commands/permissions/tool_result_filter.h"
#include "commands/tool_log/tool_log_entry.h"
#include "commands/tool_log/tool_log_writer.h"
#include "commands/usage/iso_time.h"
#include "platform/paths.h"
#include "shell/app_handle.h"

namespace kestrune::commands::agent::session {
namespace {

using nlohmann::json;

std::mutex hooks_mutex;
SandboxLookup& sandbox_lookup() {
  static SandboxLookup lookup;
  return lookup;
}
BrowserController& browser_controller() {
  static BrowserController controller = call_browser_controller;
  return controller;
}

json parse_or_empty(std::string_view text) {
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_discarded() ? json::object() : parsed;
}

std::string text_or(const json& arguments, const char* key, std::string fallback) {
  if (arguments.is_object()) {
    auto found = arguments.find(key);
    if (found != arguments.end() && found->is_string()) return found->get<std::string>();
  }
  return fallback;
}

std::chrono::seconds timeout_or(const json& arguments, std::int64_t fallback) {
  if (arguments.is_object()) {
    auto found = arguments.find("timeout_secs");
    if (found != arguments.end() && found->is_number_unsigned()) {
      return std::chrono::seconds(found->get<std::uint64_t>());
    }
    if (found != arguments.end() && found->is_number_integer() && found->get<std::int64_t>() >= 0) {
      return std::chrono::seconds(found->get<std::int64_t>());
    }
  }
  return std::chrono::seconds(fallback);
}

bool is_sandbox_file_tool(std::string_view name) {
  static constexpr std::string_view kNames[] = {"read_file",      "edit_file",      "write_file",
                                                "search_code",    "replace_lines",  "move_to_trash",
                                                "read_full_file", "list_directory", "search_and_replace_in_file"};
  for (auto known : kNames) {
    if (known == name) return true;
  }
  return false;
}

// The tools a running sandbox takes that the guards let through unasked because it does.
bool runs_unasked_in_sandbox(std::string_view name) {
  static constexpr std::string_view kNames[] = {"execute_command", "execute_code", "write_file",
                                                "edit_file",       "replace_lines", "move_to_trash",
                                                "search_and_replace_in_file"};
  return std::ranges::find(kNames, name) != std::end(kNames);
}

RanCall exec_text(SandboxBackend& sandbox, const std::string& line, const std::optional<std::string>& cwd,
                  std::chrono::seconds timeout) {
  auto ran = sandbox.exec(line, cwd, timeout, {});
  if (!ran) return {"Sandbox exec error: " + ran.error(), true};
  return {format_exec_output(*ran)};
}

// The router first, then the executor; a name neither knows is the one failure decided here.
RanCall routed_call(std::string_view tool_name, std::string_view arguments, const tools::ToolCallContext& context) {
  const json parsed = parse_or_empty(arguments);
  if (auto routed = tools::dispatch(tool_name, parsed, context)) return {std::move(*routed)};
  const auto& view = tools::executor_view(context);
  if (auto known = tools::execute_known_tool(tool_name, parsed, view)) return {std::move(*known)};
  return {tools::unknown_tool_text(tool_name), true};
}

std::string per_call_stem() {
  static std::atomic<std::uint64_t> counter{0};
  auto folder = platform::temp_dir();
  return (folder / ("_kestrune_exec." + std::to_string(::getpid()) + "." + std::to_string(++counter))).string();
}

std::uint64_t millis_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

}  // namespace

void set_sandbox_lookup(SandboxLookup lookup) {
  std::lock_guard lock(hooks_mutex);
  sandbox_lookup() = std::move(lookup);
}

std::shared_ptr<SandboxBackend> active_sandbox(state::AppState& state) {
  SandboxLookup lookup;
  {
    std::lock_guard lock(hooks_mutex);
    lookup = sandbox_lookup();
  }
  return lookup ? lookup(state) : nullptr;
}

void set_browser_controller(BrowserController controller) {
  std::lock_guard lock(hooks_mutex);
  browser_controller() = std::move(controller);
}

std::string execute_tool_call(std::string_view tool_name, std::string_view arguments,
                              const tools::ToolCallContext& context) {
  return permissions::shown_tool_result(tool_name, arguments, routed_call(tool_name, arguments, context).text,
                                       context.sandbox_path);
}

std::string sandbox_command_line(std::string_view arguments) {
  const json parsed = parse_or_empty(arguments);
  std::string line = text_or(parsed, "command", "");
  if (parsed.is_object() && parsed.contains("args") && parsed["args"].is_array()) {
    for (const auto& item : parsed["args"]) {
      if (item.is_string()) line += " " + hooks::shell_quote(item.get<std::string>());
    }
  }
  return line;
}

std::string sandbox_code_line(std::string_view arguments, std::string_view source_stem) {
  const json parsed = parse_or_empty(arguments);
  const std::string language = text_or(parsed, "language", "python");
  const std::string code = text_or(parsed, "code", "");
  std::string interpreter = language;
  std::string extension = "txt";
  if (language == "python" || language == "python3") {
    interpreter = "python3", extension = "py";
  } else if (language == "javascript" || language == "js" || language == "node") {
    interpreter = "node", extension = "js";
  } else if (language == "bash" || language == "sh") {
    interpreter = "bash", extension = "sh";
  } else if (language == "rust") {
    interpreter = "rustc", extension = "rs";
  }
  const std::string source = std::string(source_stem) + "." + extension;
  std::string line = "printf '%s' " + hooks::shell_quote(code) + " > " + hooks::shell_quote(source) + " && ";
  if (language == "rust") {
    const std::string program(source_stem);
    line += "rustc " + hooks::shell_quote(source) + " -o " + hooks::shell_quote(program) + " && " +
            hooks::shell_quote(program);
  } else {
    line += hooks::shell_quote(interpreter) + " " + hooks::shell_quote(source);
  }
  return line;
}

std::string format_exec_output(const ExecOutput& output) {
  if (output.stdout_text.empty() && output.stderr_text.empty()) {
    return "(exit code " + std::to_string(output.exit_code) + ")";
  }
  std::string text = output.stdout_text;
  if (!output.stderr_text.empty()) {
    if (!text.empty()) text += "\n--- stderr ---\n";
    text += output.stderr_text;
  }
  if (output.exit_code != 0) text += "\n(exit code " + std::to_string(output.exit_code) + ")";
  return text;
}

bool is_sandbox_failure(std::string_view result) {
  return result.starts_with("Sandbox exec error: ") || result.starts_with("Sandbox path error: ");
}

bool is_logged_as_error(std::string_view result) {
  if (result.size() >= 5 && (result.starts_with("Error") || result.starts_with("error"))) return true;
  return is_sandbox_failure(result) || result.starts_with("BLOCKED");
}

RanCall run_sandbox_call(std::string_view tool_name, std::string_view arguments, tools::ToolCallContext context,
                         const std::shared_ptr<SandboxBackend>& sandbox, bool judged_for_sandbox) {
  const auto start = std::chrono::steady_clock::now();
  // The project's folder, before a sandbox's workspace stands in for it below.
  const std::string project = context.sandbox_path;
  RanCall ran;
  bool done = false;
  const bool running = sandbox && sandbox->is_running();
  if (!running && judged_for_sandbox && runs_unasked_in_sandbox(tool_name)) {
    ran = {std::string(kSandboxStopped), true};
    done = true;
  } else if (running) {
    if (is_sandbox_file_tool(tool_name)) {
      auto mapped = sandbox->map_tool_paths(tool_name, arguments);
      if (!mapped) {
        ran = {"Sandbox path error: " + mapped.error(), true};
      } else {
        context.sandbox_path = sandbox->workspace_dir();
        context.in_sandbox = true;
        ran = routed_call(tool_name, *mapped, context);
      }
      done = true;
    } else if (tool_name == "execute_command") {
      const json parsed = parse_or_empty(arguments);
      std::optional<std::string> cwd;
      if (parsed.is_object() && parsed.contains("cwd") && parsed["cwd"].is_string()) cwd = parsed["cwd"];
      ran = exec_text(*sandbox, sandbox_command_line(arguments), cwd, timeout_or(parsed, 120));
      done = true;
    } else if (tool_name == "execute_code") {
      const json parsed = parse_or_empty(arguments);
      ran = exec_text(*sandbox, sandbox_code_line(arguments, per_call_stem()), std::nullopt, timeout_or(parsed, 30));
      done = true;
    } else if (tool_name.starts_with("browser_")) {
      BrowserController controller;
      {
        std::lock_guard lock(hooks_mutex);
        controller = browser_controller();
      }
      if (controller) {
        ran = {controller(tool_name, arguments, *sandbox, context.tool_call_id, context.app)};
        done = true;
      }
    }
  }
  if (!done) ran = routed_call(tool_name, arguments, context);
  // No login of git's goes to a model, nor into the log.
  ran.text = permissions::shown_tool_result(tool_name, arguments, std::move(ran.text), project);
  const std::string& result = ran.text;

  tool_log::ToolLogEntry entry;
  entry.tool = std::string(tool_name);
  entry.source = "agent";
  entry.status = is_logged_as_error(result) ? "error" : "ok";
  if (entry.status == "error") entry.error = tool_log::truncate_middle(result, 500);
  entry.duration_ms = millis_since(start);
  entry.input_summary = tool_log::truncate_middle(arguments, 300);
  entry.output_summary = tool_log::truncate_middle(result, 500);
  entry.ts = usage::now_iso8601();
  if (context.app) tool_log::log_tool_use(std::move(entry), *context.app);
  return ran;
}

std::string run_sandbox_code(std::string_view tool_name, std::string_view arguments, tools::ToolCallContext context,
                             const std::shared_ptr<SandboxBackend>& sandbox, bool judged_for_sandbox) {
  return run_sandbox_call(tool_name, arguments, std::move(context), sandbox, judged_for_sandbox).text;
}

}  // namespace kestrune::commands::agent::session
