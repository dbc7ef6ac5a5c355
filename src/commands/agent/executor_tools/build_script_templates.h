#pragma once
// The four built-in build-script templates ("{{name}}" placeholders) and their default variables.

#include <span>
#include <string_view>
#include <utility>

namespace kestrune::commands::agent::executor_tools {

struct BuildScriptTemplate {
  std::string_view platform;
  std::string_view text;
  std::span<const std::pair<std::string_view, std::string_view>> defaults;
};

// In the order the "Available" list names them: android, ios-tauri, ios-native, macos.
std::span<const BuildScriptTemplate> build_script_templates();

}  // namespace kestrune::commands::agent::executor_tools
