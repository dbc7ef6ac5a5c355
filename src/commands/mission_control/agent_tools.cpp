#include "commands/mission_control/agent_tools.h"

#include "base/utf8.h"
#include "commands/hooks/shell_command.h"
#include "knowledge/unicode_text.h"
#include "process/child_process.h"
#include "process/secret_env.h"

namespace kestrune::commands::mission_control {

nlohmann::json string_param(std::string_view description) {
  return {{"type", "string"}, {"description", description}};
}

providers::ToolDef spec(std::string name, std::string description, nlohmann::json properties,
                        std::vector<std::string> required) {
  return {std::move(name), std::move(description),
          {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}}};
}

std::string trim(std::string_view text) {
  std::size_t pos = 0;
  std::size_t first = std::string_view::npos;
  std::size_t last_end = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = knowledge::next_code_point(text, pos);
    if (knowledge::is_white_space(c)) continue;
    if (first == std::string_view::npos) first = start;
    last_end = pos;
  }
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, last_end - first));
}

std::string run_tool_command(const std::string& command, std::initializer_list<std::string_view> blocked,
                             const std::string& working_dir, const process::Confinement& where,
                             std::chrono::milliseconds timeout, std::stop_token stop) {
  for (std::string_view refused : blocked) {
    if (command.find(refused) != std::string::npos) return "Error: command blocked for safety";
  }
  process::RunOptions options;
  options.working_dir = working_dir;
  process::without_secrets(options);
  options.env.push_back({"CI", "true"});
  options.env.push_back({"npm_config_yes", "true"});
  options.timeout = timeout;
  options.stop = stop;
  auto ran = hooks::run_confined_shell(command, where, options);
  if (!ran) return "Command execution error: " + ran.error();
  if (ran->ending == process::Ending::TimedOut) return "Command timed out after 5 minutes";
  if (ran->ending == process::Ending::Cancelled) return "Command execution error: cancelled";
  const std::string out = base::to_utf8_lossy(ran->out.bytes);
  const std::string err = base::to_utf8_lossy(ran->err.bytes);
  if (!ran->succeeded()) {
    const int code = ran->ending == process::Ending::Exited ? ran->exit_code : -1;
    return "Command failed (exit " + std::to_string(code) + "): " + trim(err.empty() ? out : err);
  }
  std::string text = err.empty() ? trim(out) : trim(out) + "\nstderr: " + trim(err);
  return text.empty() ? "(no output)" : text;
}

}  // namespace kestrune::commands::mission_control
