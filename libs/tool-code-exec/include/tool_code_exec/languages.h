#pragma once
// The nine languages a snippet may be written in, and the classifier that names a run's
// execution profile (reported only; it changes nothing about how the code runs).

#include <cstdint>
#include <optional>
#include <string_view>

namespace tool_code_exec {

enum class CodeLanguage : std::uint8_t { Python, JavaScript, Bash, Sh, C, Cpp, Rust, Go, Zig };

// Full Unicode lower-casing, nothing trimmed, then exact names ("python3", "js", "c++", "golang", ...).
std::optional<CodeLanguage> parse_language(std::string_view text);

std::string_view language_name(CodeLanguage language);   // "python", "javascript", "c++", ...
std::string_view primary_tool(CodeLanguage language);    // "python3", "node", "g++", ...
std::string_view source_extension(CodeLanguage language);  // "py", "js", "cpp", ...
bool is_compiled(CodeLanguage language);

// "Unsupported language: {}. Supported: python, javascript/js, bash/sh, c, cpp/c++, rust, go, zig"
std::string unsupported_language_message(std::string_view text);

struct CommandNeeds {
  bool needs_compiler = false;
  bool needs_network = false;
  bool needs_python_env = false;
  bool needs_node_env = false;
};

enum class ExecProfile : std::uint8_t { Sandbox, Compiler, CompilerNetwork, PythonDev, NodeDev };

CommandNeeds analyze_command_needs(CodeLanguage language, std::string_view code);
ExecProfile profile_from_needs(const CommandNeeds& needs);
std::string_view profile_name(ExecProfile profile);  // "sandbox", "compiler", ...

}  // namespace tool_code_exec
