#pragma once
// The code tool's entry point: parse the language, classify the code, resolve the language's tool
// (the bare name when nothing is found) and run the code interpreted or compiled.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "tool_code_exec/executor.h"
#include "tool_code_exec/languages.h"
#include "tool_error/tool_error.h"

namespace tool_code_exec {

struct CodeExecInput {
  std::string language;
  std::string code;
  std::optional<std::string> working_dir;
  std::optional<std::string> stdin_text;
  std::uint64_t timeout_ms = 30'000;
  std::stop_token stop;  // a stop request kills the run at once
};

struct CodeExecOutput {
  std::string stdout_text;
  std::string stderr_text;
  std::optional<std::int32_t> exit_code;
  bool timed_out = false;
  bool success = false;  // exit code present and 0
  std::string sandbox_level;  // the execution profile's name: "sandbox", "compiler", ...
  std::string language;  // "python", "c++", ...
};

// Code longer than this travels to an interpreter through a file in the run's private folder
// rather than as one argument (the kernel refuses single arguments of 128 KiB and more).
inline constexpr std::size_t kLongestCodeArgument = 100 * 1024;

class CodeExecTool {
 public:
  static tool_error::ToolResult<CodeExecOutput> execute(const CodeExecInput& input);
};

// The branches, for a language of their own kind; `program` is the resolved tool.
tool_error::ToolResult<RunOutput> execute_interpreted(CodeLanguage language, const std::string& program,
                                                      const CodeExecInput& input);
tool_error::ToolResult<RunOutput> execute_compiled(CodeLanguage language, const std::string& program,
                                                   const CodeExecInput& input);

}  // namespace tool_code_exec
