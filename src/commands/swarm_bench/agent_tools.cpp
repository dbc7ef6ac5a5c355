#include "commands/swarm_bench/agent_tools.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commands/permissions/tool_result_filter.h"
#include "base/os_errors.h"
#include "base/utf8.h"
#include "tools/project_paths.h"
#include "commands/hooks/shell_command.h"
#include "process/secret_env.h"

namespace kestrune::commands::swarm_bench {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTraversal = "Path traversal detected";

nlohmann::json string_param(std::string_view description) {
  return {{"type", "string"}, {"description", description}};
}

providers::ToolDef definition(std::string name, std::string description, nlohmann::json properties,
                              std::vector<std::string> required) {
  return {std::move(name), std::move(description),
          {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}}};
}

std::string text_arg(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return {};
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Named apart from verification.cpp's trimmed(), which a unity build would otherwise pick for
// these calls.
std::string trimmed_output(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

// The workspace as given; the confinement check resolves it (and its links) itself.
std::string root_of(const fs::path& workspace) { return workspace.string(); }

std::size_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.ends_with('\n')) ++lines;
  return lines;
}

std::expected<std::string, std::string> read_file(const fs::path& workspace, const nlohmann::json& args) {
  const std::string path = text_arg(args, "path");
  auto confined = agent::tools::confine_to_project(path, root_of(workspace));
  if (!confined) return std::unexpected(std::string(kTraversal));
  std::error_code ec;
  // The system's own reason: missing, not a folder on the way, no access. Only whether the path
  // resolves matters here, not where to.
  static_cast<void>(fs::canonical(*confined, ec));
  if (ec) {
    return std::unexpected("Cannot resolve path '" + path + "': " + base::os_error_numbered(ec.value()));
  }
  if (fs::is_directory(*confined, ec))
    return std::unexpected("Failed to read " + path + ": " + base::os_error_numbered(EISDIR));
  std::ifstream in(*confined, std::ios::binary);
  if (!in) return std::unexpected("Failed to read " + path + ": " + base::os_error_numbered(errno));
  std::ostringstream text;
  text << in.rdbuf();
  std::string bytes = std::move(text).str();
  if (!base::is_valid_utf8(bytes)) {
    return std::unexpected("Failed to read " + path + ": stream did not contain valid UTF-8");
  }
  return bytes;
}

std::expected<std::string, std::string> write_file(const fs::path& workspace, const nlohmann::json& args) {
  const std::string path = text_arg(args, "path");
  const std::string content = text_arg(args, "content");
  auto confined = agent::tools::confine_to_project(path, root_of(workspace));
  if (!confined) return std::unexpected(std::string(kTraversal));
  if (!agent::tools::confine_write_to_project(path, root_of(workspace)))
    return std::unexpected(std::string(agent::tools::kGitFolderRefusal));
  if (confined->has_parent_path()) {
    std::error_code ec;
    fs::create_directories(confined->parent_path(), ec);
    if (ec) return std::unexpected("Failed to create directory: " + ec.message());
    // A folder made just now (or a link put in its place meanwhile) is judged again.
    confined = agent::tools::confine_to_project(path, root_of(workspace));
    if (!confined) return std::unexpected(std::string(kTraversal));
  }
  std::ofstream out(*confined, std::ios::binary | std::ios::trunc);
  if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (out) out.close();
  if (!out) return std::unexpected("Failed to write " + path + ": " + base::os_error_numbered(errno ? errno : EIO));
  return "Written " + std::to_string(count_lines(content)) + " lines to " + path;
}

std::string execute_command(const fs::path& workspace, const nlohmann::json& args, std::stop_token stop) {
  const std::string command = text_arg(args, "command");
  for (std::string_view blocked : {"rm -rf /", "mkfs", "dd if=", "> /dev/"}) {
    if (command.find(blocked) != std::string::npos) return "Error: command blocked for safety";
  }
  process::RunOptions options;
  options.working_dir = workspace.string();
  process::without_secrets(options);
  // The model's own go commands resolve no module from the network either.
  options.env.push_back({"GOFLAGS", "-mod=mod"});
  options.env.push_back({"GOPROXY", "off"});
  options.timeout = kToolCommandTimeout;
  options.output_cap = kToolOutputCap;
  options.stop = std::move(stop);
  // Confined to the attempt's workspace, without network: the tasks use the standard library only.
  auto ran = hooks::run_confined_shell(command, process::Confinement{.workspace = workspace.string()}, options);
  if (!ran) return "Command execution error: " + ran.error();
  const std::string out = trimmed_output(base::to_utf8_lossy(ran->out.bytes));
  const std::string err = trimmed_output(base::to_utf8_lossy(ran->err.bytes));
  if (!ran->succeeded()) {
    const int code = ran->ending == process::Ending::Exited ? ran->exit_code : -1;
    std::string text = "Command failed (exit " + std::to_string(code) + "): " + (ran->err.bytes.empty() ? out : err);
    if (ran->ending == process::Ending::TimedOut) text += "\n(" + ran->describe() + ")";
    return text;
  }
  std::string text = out;
  if (!ran->err.bytes.empty()) text += "\nstderr: " + err;
  if (text.empty()) return "(no output)";
  return text;
}

}  // namespace

std::vector<providers::ToolDef> bench_tool_definitions() {
  const auto path = string_param("Relative path to the file");
  return {
      definition("read_file", "Read the contents of a file in the workspace", {{"path", path}}, {"path"}),
      definition("write_file", "Write content to a file in the workspace. Creates directories as needed.",
                 {{"path", path}, {"content", string_param("File content to write")}}, {"path", "content"}),
      definition("execute_command",
                 "Execute a shell command in the workspace directory. Use for running go test, go build, etc.",
                 {{"command", string_param("Shell command to execute")}}, {"command"}),
  };
}

namespace {

std::expected<std::string, std::string> bench_tool_text(const fs::path& workspace, std::string_view name,
                                                        const nlohmann::json& arguments, std::stop_token stop) {
  if (name == "read_file") return read_file(workspace, arguments);
  if (name == "write_file") return write_file(workspace, arguments);
  if (name == "execute_command") return execute_command(workspace, arguments, std::move(stop));
  return "Unknown tool: " + std::string(name);
}

}  // namespace

std::expected<std::string, std::string> execute_bench_tool(const fs::path& workspace, std::string_view name,
                                                           const nlohmann::json& arguments, std::stop_token stop) {
  // A bench worker's tools pass the filter of every tool result, as an agent run's do.
  auto result = bench_tool_text(workspace, name, arguments, std::move(stop));
  if (result) *result = permissions::shown_tool_result(name, arguments.dump(), std::move(*result), workspace.string());
  return result;
}

}  // namespace kestrune::commands::swarm_bench
