/*
 * Turns a written language name into a CodeLanguage, looks up that language's name, tool and file
 * extension, and picks the ExecProfile that fits a set of needs. The language rows and the profile
 * names are indexed by enumerator value, so enumerators and entries must keep the same order. The
 * views returned point at string literals and stay valid for the whole run.
 */
#include "tool_code_exec/languages.h"

#include <string>

#include "tool_error/unicode_case.h"

namespace tool_code_exec {
namespace {

struct LanguageRow {
  std::string_view name;
  std::string_view tool;
  std::string_view extension;
};

constexpr LanguageRow kRows[] = {
    {"python", "python3", "py"}, {"javascript", "node", "js"}, {"bash", "bash", "sh"},
    {"sh", "sh", "sh"},          {"c", "gcc", "c"},            {"c++", "g++", "cpp"},
    {"rust", "rustc", "rs"},     {"go", "go", "go"},           {"zig", "zig", "zig"},
};

struct Alias {
  std::string_view text;
  CodeLanguage language;
};

constexpr Alias kAliases[] = {
    {"python", CodeLanguage::Python}, {"python3", CodeLanguage::Python},  {"py", CodeLanguage::Python},
    {"javascript", CodeLanguage::JavaScript}, {"js", CodeLanguage::JavaScript}, {"node", CodeLanguage::JavaScript},
    {"bash", CodeLanguage::Bash},     {"sh", CodeLanguage::Sh},           {"shell", CodeLanguage::Sh},
    {"c", CodeLanguage::C},           {"cpp", CodeLanguage::Cpp},         {"c++", CodeLanguage::Cpp},
    {"cxx", CodeLanguage::Cpp},       {"rust", CodeLanguage::Rust},       {"rs", CodeLanguage::Rust},
    {"go", CodeLanguage::Go},         {"golang", CodeLanguage::Go},       {"zig", CodeLanguage::Zig},
};

// The value must be 0 to 8, one for each row; a new language needs its row at its own index.
const LanguageRow& row(CodeLanguage language) { return kRows[static_cast<std::size_t>(language)]; }

}  // namespace

std::optional<CodeLanguage> parse_language(std::string_view text) {
  // The lower-cased text must equal an alias in full: "C++" becomes "c++" and gives Cpp, while
  // "python3.11" gives nullopt.
  const std::string lowered = tool_error::unicode_lower(text);
  for (const auto& alias : kAliases)
    if (alias.text == lowered) return alias.language;
  return std::nullopt;
}

std::string_view language_name(CodeLanguage language) { return row(language).name; }
std::string_view primary_tool(CodeLanguage language) { return row(language).tool; }
std::string_view source_extension(CodeLanguage language) { return row(language).extension; }
// Index 4 is "c", the first compiled row, so interpreted languages must stay before it.
bool is_compiled(CodeLanguage language) { return static_cast<int>(language) >= 4; }

std::string unsupported_language_message(std::string_view text) {
  return "Unsupported language: " + std::string(text) +
         ". Supported: python, javascript/js, bash/sh, c, cpp/c++, rust, go, zig";
}

std::string_view profile_name(ExecProfile profile) {
  constexpr std::string_view kNames[] = {"sandbox", "compiler", "compiler-network", "python-dev", "node-dev"};
  return kNames[static_cast<std::size_t>(profile)];
}

// The first need that applies wins, so Python together with Node gives PythonDev. The network
// matters only beside the compiler.
ExecProfile profile_from_needs(const CommandNeeds& needs) {
  if (needs.needs_python_env) return ExecProfile::PythonDev;
  if (needs.needs_node_env) return ExecProfile::NodeDev;
  if (needs.needs_compiler && needs.needs_network) return ExecProfile::CompilerNetwork;
  if (needs.needs_compiler) return ExecProfile::Compiler;
  return ExecProfile::Sandbox;
}

}  // namespace tool_code_exec
