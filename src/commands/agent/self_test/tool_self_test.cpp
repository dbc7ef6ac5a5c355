#include "commands/agent/self_test/tool_self_test.h"

#include <chrono>
#include <filesystem>
#include <functional>

#include "tools/project_paths.h"
#include "tools/agent_utilities.h"
#include "tool_code_exec/code_exec_tool.h"
#include "tool_code_search/code_search.h"
#include "tool_file_ops/file_ops.h"
#include "tool_shell_exec/shell_exec_tool.h"

namespace kestrune::commands::agent::self_test {
namespace {

using support::ToolTestResult;

struct Verdict {
  bool success = false;
  std::string message;
};

ToolTestResult timed(std::string name, const std::function<Verdict()>& test) {
  const auto start = std::chrono::steady_clock::now();
  Verdict verdict = test();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return {std::move(name), verdict.success, std::move(verdict.message), ms < 0 ? 0 : static_cast<std::uint64_t>(ms)};
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

std::string file_to_read(const std::string& project) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const char* name : {"package.json", "Cargo.toml"}) {
    if (fs::exists(fs::path(project) / name, error)) return name;
  }
  return "README.md";
}

}  // namespace

std::expected<std::vector<ToolTestResult>, std::string> test_agent_tools(const std::string& sandbox_path) {
  auto resolved = utilities::resolve_project_path(sandbox_path);
  if (!resolved) return std::unexpected("Invalid path: " + resolved.error());
  const std::string project = *resolved;
  const tool_file_ops::FileOpsConfig config{{project}, {}};
  std::vector<ToolTestResult> results;

  results.push_back(timed("list_directory", [&]() -> Verdict {
    tool_file_ops::ListInput input;
    input.path = project;
    auto listed = tool_file_ops::FileOpsTool::execute(config, input);
    if (!listed) return {false, listed.error().display()};
    const auto* list = std::get_if<tool_file_ops::ListOutput>(&*listed);
    if (!list) return {false, "Unexpected output variant"};
    return {true, "Listed " + std::to_string(list->entries.size()) + " entries in project root"};
  }));

  results.push_back(timed("read_file", [&]() -> Verdict {
    const std::string name = file_to_read(project);
    tool_file_ops::ReadInput input;
    input.path = tools::resolve_sandbox_path(name, project);
    input.max_size = 4096;
    auto read = tool_file_ops::FileOpsTool::execute(config, input);
    if (!read) return {false, read.error().display()};
    const auto* file = std::get_if<tool_file_ops::ReadOutput>(&*read);
    if (!file) return {false, "Unexpected output variant"};
    return {true, "Read " + name + " (" + std::to_string(file->size) + " bytes)"};
  }));

  results.push_back(timed("write_file", [&]() -> Verdict {
    const std::string path = (std::filesystem::path(project) / kTemporaryFile).string();
    tool_file_ops::WriteInput input;
    input.path = path;
    input.content = "tool test";
    auto written = tool_file_ops::FileOpsTool::execute(config, input);
    if (!written) return {false, written.error().display()};
    std::error_code error;
    std::filesystem::remove(path, error);
    return {true, "Write + cleanup succeeded"};
  }));

  results.push_back(timed("search_code", [&]() -> Verdict {
    tool_code_search::CodeSearchInput input;
    input.pattern = R"(fn\s|function\s|export|import)";
    input.path = project;
    input.max_results = 5;
    auto prepared = tool_code_search::code_search_prepare(input);
    if (!prepared) return {false, prepared.error().display()};
    auto policy = tool_file_ops::PathPolicy::create({project}, {});
    if (!policy) return {false, policy.error().display()};
    auto found = tool_code_search::code_search(*prepared, *policy);
    if (!found) return {false, found.error().display()};
    return {true, "Found " + std::to_string(found->total_matches) + " matching files"};
  }));

  results.push_back(timed("execute_command", [&]() -> Verdict {
    tool_shell_exec::ShellExecInput input;
    input.command = "echo";
    input.args = {"tool_test_ok"};
    input.working_dir = project;
    input.timeout_ms = 5000;
    input.max_stdout_bytes = 1024;
    input.max_stderr_bytes = 1024;
    auto ran = tool_shell_exec::ShellExecTool::execute(input);
    if (!ran) return {false, ran.error().display()};
    const std::string out = trimmed(ran->stdout_text);
    if (out == "tool_test_ok") return {true, "echo returned: " + out};
    return {false, "Unexpected output: " + out};
  }));

  results.push_back(timed("execute_code", [&]() -> Verdict {
    tool_code_exec::CodeExecInput input;
    input.language = "python";
    input.code = "print('tool_test_ok')";
    input.working_dir = project;
    input.timeout_ms = 10'000;
    auto ran = tool_code_exec::CodeExecTool::execute(input);
    if (!ran) return {false, ran.error().display()};
    const std::string out = trimmed(ran->stdout_text);
    if (out == "tool_test_ok") return {true, "Python returned: " + out};
    if (ran->exit_code && *ran->exit_code == 0) return {true, "Output: " + out};
    const std::string code = ran->exit_code ? "Some(" + std::to_string(*ran->exit_code) + ")" : "None";
    return {false, "Exit code " + code + ": " + ran->stderr_text};
  }));
  return results;
}

}  // namespace kestrune::commands::agent::self_test
