/*
 * Estimates from a snippet's language, and for shell from its text too, whether a run needs a
 * compiler, the network, or a Python or Node environment. analyze_command_needs sorts by language
 * and hands just shell text to classify_shell. There the package-manager tests come first and
 * return early, so the network and compiler lists are consulted only when neither environment was
 * asked for.
 */
#include <initializer_list>
#include <string>

#include "tool_code_exec/languages.h"
#include "tool_error/unicode_case.h"

namespace tool_code_exec {
namespace {

bool contains_any(const std::string& code, std::initializer_list<std::string_view> patterns) {
  for (auto pattern : patterns)
    if (code.find(pattern) != std::string::npos) return true;
  return false;
}

// Shell snippets only: plain substrings of the lower-cased code, trailing blanks included.
CommandNeeds classify_shell(std::string_view text) {
  // The patterns are written in lower case, so "PIP Install" is found too.
  const std::string code = tool_error::unicode_lower(text);
  CommandNeeds needs;
  needs.needs_python_env = contains_any(code, {"python", "pip"}) &&
                           contains_any(code, {"-m venv", "pip install", "pip3 install", "get-pip.py", "virtualenv"});
  // Example: "npm ci && make all" returns here with Node and network set; the compiler list is not
  // reached.
  if (contains_any(code, {"npm install", "npm ci", "npm run", "yarn install", "yarn add", "yarn run", "pnpm install",
                          "pnpm add", "pnpm run", "npx "})) {
    needs.needs_node_env = true;
    needs.needs_network = true;
    return needs;
  }
  needs.needs_node_env = code.find("bunx ") != std::string::npos;
  if (needs.needs_node_env || needs.needs_python_env) {
    needs.needs_network = true;
    return needs;
  }
  needs.needs_network = contains_any(
      code, {"pip install", "pip3 install", "npm install", "yarn add", "pnpm add", "cargo install", "cargo fetch",
             "go get", "go mod download", "apt-get", "apt install", "pacman -s", "wget ", "curl http", "git clone",
             "git fetch", "git pull"});
  needs.needs_compiler = contains_any(code, {"cargo", "rustc", "gcc ", "g++ ", "clang ", "clang++ ", "make ", "cmake ",
                                             "ninja ", "zig build", "go build"});
  return needs;
}

}  // namespace

CommandNeeds analyze_command_needs(CodeLanguage language, std::string_view code) {
  switch (language) {
    case CodeLanguage::Python:
    case CodeLanguage::JavaScript: return {};
    case CodeLanguage::Bash:
    case CodeLanguage::Sh: return classify_shell(code);
    // Every other language needs its compiler, whatever its source text holds.
    default: return {.needs_compiler = true};
  }
}

}  // namespace tool_code_exec
