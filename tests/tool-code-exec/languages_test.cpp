#include "tool_code_exec/languages.h"

#include <gtest/gtest.h>

#include "tool_code_exec/code_exec_tool.h"

namespace tool_code_exec {
namespace {

TEST(CodeLanguages, ParsesNamesAfterLowerCasing) {
  const std::vector<std::pair<std::string, std::optional<CodeLanguage>>> cases = {
      {"PYTHON", CodeLanguage::Python}, {"Python3", CodeLanguage::Python}, {"JS", CodeLanguage::JavaScript},
      {"Node", CodeLanguage::JavaScript}, {"C++", CodeLanguage::Cpp},     {"CXX", CodeLanguage::Cpp},
      {"GoLang", CodeLanguage::Go},     {"SHELL", CodeLanguage::Sh},      {"rs", CodeLanguage::Rust},
      {"zig", CodeLanguage::Zig},       {"c", CodeLanguage::C},           {"bash", CodeLanguage::Bash},
      {" python", std::nullopt},        {"python ", std::nullopt},        {"ts", std::nullopt},
  };
  for (const auto& [text, language] : cases) EXPECT_EQ(parse_language(text), language) << text;
}

TEST(CodeLanguages, TableLookups) {
  EXPECT_EQ(language_name(CodeLanguage::Cpp), "c++");
  EXPECT_EQ(primary_tool(CodeLanguage::JavaScript), "node");
  EXPECT_EQ(source_extension(CodeLanguage::Bash), "sh");
  EXPECT_FALSE(is_compiled(CodeLanguage::Sh));
  EXPECT_TRUE(is_compiled(CodeLanguage::C));
}

TEST(CodeLanguages, UnknownLanguageFailsWithTheTextUnchanged) {
  auto result = CodeExecTool::execute({.language = " Python", .code = "print(1)"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(),
            "Invalid input: Unsupported language:  Python. Supported: python, javascript/js, bash/sh, c, cpp/c++, "
            "rust, go, zig");
}

TEST(CommandNeeds, ProfilesOfTheClassifier) {
  const std::vector<std::tuple<CodeLanguage, std::string, std::string>> cases = {
      {CodeLanguage::Python, "npm install && cargo build", "sandbox"},
      {CodeLanguage::JavaScript, "cargo build", "sandbox"},
      {CodeLanguage::Bash, "pip install requests", "python-dev"},
      {CodeLanguage::Bash, "python3 -m venv .venv && npm ci", "python-dev"},
      {CodeLanguage::Bash, "python3 script.py", "sandbox"},
      {CodeLanguage::Bash, "npm ci && cargo build", "node-dev"},
      {CodeLanguage::Sh, "bunx tsc", "node-dev"},
      {CodeLanguage::Sh, "echo ready; bunx", "sandbox"},
      {CodeLanguage::Bash, "cargo build", "compiler"},
      {CodeLanguage::Bash, "cargo install ripgrep", "compiler-network"},
      {CodeLanguage::Bash, "git clone repo && make all", "compiler-network"},
      {CodeLanguage::Bash, "cd src && make", "sandbox"},
      {CodeLanguage::Bash, "wget -q data.tar.gz && tar xf data.tar.gz", "sandbox"},
      {CodeLanguage::Bash, "sudo PACMAN -S --noconfirm clang && clang main.c", "compiler-network"},
      {CodeLanguage::C, "int main(){}", "compiler"},
      {CodeLanguage::Rust, "", "compiler"},
      {CodeLanguage::Zig, "npm install", "compiler"},
  };
  for (const auto& [language, code, profile] : cases)
    EXPECT_EQ(profile_name(profile_from_needs(analyze_command_needs(language, code))), profile) << code;
}

}  // namespace
}  // namespace tool_code_exec
