#pragma once
// "create_build_script": one of four shell-script templates filled with the caller's variables and
// written executable into the project.

#include <expected>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

// The platform's template with its defaults, then `variables` over them, substituted; fails with
// "Unknown platform: …" or "Missing required variables: …".
std::expected<std::string, std::string> generate_build_script(std::string_view platform,
                                                              const std::map<std::string, std::string>& variables);

// Parents created, the file replaced, mode 0755: "Build script created at {path} (executable)".
std::expected<std::string, std::string> write_build_script(const std::filesystem::path& path,
                                                           std::string_view script);

std::string create_build_script_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
