#include "commands/agent/executor_tools/build_scripts.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "commands/agent/executor_tools/build_script_templates.h"
#include "tools/agent_conversions.h"
#include "tools/confined_path.h"
#include "tools/tool_arguments.h"
#include "commands/edit_tools/file_text.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace fs = std::filesystem;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::vector<std::string> missing_names(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t open = text.find("{{"); open != std::string_view::npos; open = text.find("{{", open + 2)) {
    auto name = agent::template_placeholder_name(text, open);
    if (name && std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(std::move(*name));
  }
  return names;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

std::map<std::string, std::string> text_variables(const nlohmann::json& arguments) {
  std::map<std::string, std::string> variables;
  const auto& value = tools::args::value(arguments, "variables");
  if (!value.is_object()) return variables;
  for (const auto& [name, item] : value.items())
    if (item.is_string()) variables[name] = item.get<std::string>();
  return variables;
}

}  // namespace

std::expected<std::string, std::string> generate_build_script(std::string_view platform,
                                                              const std::map<std::string, std::string>& variables) {
  const auto templates = build_script_templates();
  const auto found = std::find_if(templates.begin(), templates.end(),
                                  [&](const BuildScriptTemplate& t) { return t.platform == platform; });
  if (found == templates.end()) {
    std::vector<std::string> available;
    for (const auto& t : templates) available.emplace_back(t.platform);
    return std::unexpected("Unknown platform: " + std::string(platform) + ". Available: " + joined(available, ", "));
  }
  std::map<std::string, std::string> merged;
  for (const auto& [name, value] : found->defaults) merged[std::string(name)] = std::string(value);
  for (const auto& [name, value] : variables) merged[name] = value;
  std::string script(found->text);
  for (const auto& [name, value] : merged) replace_all(script, "{{" + name + "}}", value);
  if (const auto missing = missing_names(script); !missing.empty())
    return std::unexpected("Missing required variables: " + joined(missing, ", ") +
                           ". Provide them in the variables parameter.");
  return script;
}

std::expected<std::string, std::string> write_build_script(const fs::path& path, std::string_view script) {
  std::error_code error;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), error);
    if (error) return std::unexpected("Cannot create directories: " + error.message());
  }
  if (auto written = edit_tools::replace_file_text(path, script); !written)
    return std::unexpected("Cannot write script: " + written.error());
  if (::chmod(path.c_str(), 0755) != 0)
    return std::unexpected("Cannot set permissions: " + std::error_code(errno, std::generic_category()).message());
  return "Build script created at " + path.string() + " (executable)";
}

std::string create_build_script_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  const auto platform = tools::args::text(arguments, "platform");
  const auto output_path = tools::args::text(arguments, "output_path");
  auto script = generate_build_script(platform, text_variables(arguments));
  if (!script) return "Script generation failed: " + script.error();
  auto path = confined_write_path(output_path, context);
  if (!path) return "Script generated but write failed: " + path.error();
  auto written = write_build_script(*path, *script);
  if (!written) return "Script generated but write failed: " + written.error();
  return *written;
}

}  // namespace kestrune::commands::agent::executor_tools
