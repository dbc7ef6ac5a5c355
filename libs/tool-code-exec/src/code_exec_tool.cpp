#include "tool_code_exec/code_exec_tool.h"

#include <fstream>
#include <system_error>

#include "base/logger.h"
#include "tool_code_exec/code_exec_resolver.h"
#include "tool_code_exec/run_folder.h"

namespace tool_code_exec {
namespace {

auto logger() { return kestrune::base::logger_for("tool_code_exec::executor"); }

using tool_error::ToolError;

std::string resolve_or_bare(const tool_resolver::ToolResolver& resolver, std::string_view tool) {
  auto resolved = tool_resolver::resolve_toolchain(resolver, tool);
  return resolved ? resolved->path : std::string(tool);
}

tool_error::ToolResult<void> write_source(const std::filesystem::path& path, const std::string& code) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(ToolError::execution_failed("Failed to create temp file: " +
                                                               std::make_error_code(std::errc(errno)).message()));
  out.write(code.data(), static_cast<std::streamsize>(code.size()));
  out.close();
  if (!out) return std::unexpected(ToolError::execution_failed("Failed to write source: " +
                                                               std::make_error_code(std::errc(errno)).message()));
  return {};
}

std::string source_name(CodeLanguage language) { return "main." + std::string(source_extension(language)); }

}  // namespace

tool_error::ToolResult<RunOutput> execute_interpreted(CodeLanguage language, const std::string& program,
                                                      const CodeExecInput& input) {
  const std::string flag = language == CodeLanguage::JavaScript ? "-e" : "-c";
  if (input.code.size() <= kLongestCodeArgument)
    return run_process({program, {flag, input.code}, input.working_dir, input.stop}, input.stdin_text,
                       input.timeout_ms);
  auto folder = RunFolder::create();
  if (!folder) return std::unexpected(ToolError::execution_failed("Failed to create temp file: " + folder.error()));
  const auto source = folder->path() / source_name(language);
  if (auto written = write_source(source, input.code); !written) return std::unexpected(written.error());
  return run_process({program, {source.string()}, input.working_dir, input.stop}, input.stdin_text, input.timeout_ms);
}

tool_error::ToolResult<RunOutput> execute_compiled(CodeLanguage language, const std::string& program,
                                                   const CodeExecInput& input) {
  // The private folder holds the source and the program and goes with them when the call ends.
  auto folder = RunFolder::create();
  if (!folder) return std::unexpected(ToolError::execution_failed("Failed to create temp file: " + folder.error()));
  const auto source = folder->path() / source_name(language);
  if (auto written = write_source(source, input.code); !written) return std::unexpected(written.error());

  if (language == CodeLanguage::Go || language == CodeLanguage::Zig)
    return run_process({program, {"run", source.string()}, input.working_dir, input.stop}, input.stdin_text,
                       input.timeout_ms);

  const auto binary = folder->path() / "main";
  logger()->info("Compiling {} to {}", source.string(), binary.string());
  const std::uint64_t half = input.timeout_ms / 2;
  auto build = run_program(program, {source.string(), "-o", binary.string()}, half, input.stop, folder->path().string());
  if (!build) return std::unexpected(build.error());
  if (build->exit_code != 0) {
    RunOutput failed;
    failed.stdout_text = build->stdout_text;
    failed.stderr_text = "Compilation failed:\n" + build->stderr_text;
    failed.exit_code = build->exit_code;
    return failed;
  }
  auto run = run_process({binary.string(), {}, input.working_dir, input.stop}, input.stdin_text, half);
  std::error_code ignored;
  std::filesystem::remove(binary, ignored);
  return run;
}

tool_error::ToolResult<CodeExecOutput> CodeExecTool::execute(const CodeExecInput& input) {
  const auto language = parse_language(input.language);
  if (!language) return std::unexpected(ToolError::invalid_input(unsupported_language_message(input.language)));
  const ExecProfile profile = profile_from_needs(analyze_command_needs(*language, input.code));

  const auto resolver = code_exec_resolver();
  const std::string program = resolve_or_bare(resolver, primary_tool(*language));
  logger()->debug("Executing {} code with command: {}", language_name(*language), program);

  auto run = is_compiled(*language) ? execute_compiled(*language, program, input)
                                    : execute_interpreted(*language, program, input);
  if (!run) return std::unexpected(run.error());
  CodeExecOutput output;
  output.stdout_text = std::move(run->stdout_text);
  output.stderr_text = std::move(run->stderr_text);
  output.exit_code = run->exit_code;
  output.timed_out = run->timed_out;
  output.success = run->exit_code == 0;
  output.sandbox_level = std::string(profile_name(profile));
  output.language = std::string(language_name(*language));
  return output;
}

}  // namespace tool_code_exec
