#include "commands/agent/executor_tools/extension_manifest.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace kestrune::commands::agent::executor_tools {
namespace {

constexpr std::string_view kDelegateBlacklist[] = {"write_file",         "execute_code",
                                                   "move_to_trash",      "execute_command",
                                                   "generate_extension", "search_and_replace_in_file"};

bool https_url(std::string_view url) { return url.size() >= 8 && url.starts_with("https://"); }

std::optional<std::string> validate_widget(const ExtensionWidget& widget) {
  const auto& source = widget.source;
  if (source.source_type == "http") {
    if (!source.url || !https_url(*source.url)) {
      return "Widget source URL must use https:// (got '" + source.url.value_or("") + "')";
    }
  } else if (source.source_type == "tool") {
    if (!source.name) return std::string("Widget tool source requires 'name'");
  } else if (source.source_type != "static") {
    return "Unknown widget source type: '" + source.source_type + "'";
  }
  if (source.refresh_seconds && *source.refresh_seconds < 10) return std::string("refresh_seconds minimum is 10");
  if (widget.span < 1 || widget.span > 3) return "Widget '" + widget.id + "': span must be 1-3";
  return std::nullopt;
}

std::optional<std::string> validate_tool(const ExtensionToolDef& tool, const std::string& prefix) {
  const auto& name = tool.name;
  if (!name.starts_with(prefix)) return "Tool '" + name + "' must be prefixed with '" + prefix + "'";
  if (tool.permission != "whitelist" && tool.permission != "graylist") {
    return "Tool '" + name + "': permission must be 'whitelist' or 'graylist'";
  }
  if (tool.tool_type == "http") {
    if (!tool.http) return "Tool '" + name + "': http config required for http type";
    if (!https_url(tool.http->url)) return "Tool '" + name + "': HTTP URLs must use https://";
  } else if (tool.tool_type == "delegate") {
    if (!tool.delegate) return "Tool '" + name + "': delegate config required";
    const auto& target = tool.delegate->tool;
    for (const auto blocked : kDelegateBlacklist) {
      if (target == blocked) return "Tool '" + name + "': cannot delegate to blacklisted tool '" + target + "'";
    }
    if (target.starts_with("ext_")) return "Tool '" + name + "': cannot delegate to other extension tools";
  } else {
    return "Tool '" + name + "': unknown type '" + tool.tool_type + "', expected 'http' or 'delegate'";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> validate_extension_id(std::string_view id) {
  if (id.empty() || id.size() > 50) return std::string("Extension ID must be 1-50 characters");
  for (const char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed) return std::string("Extension ID must contain only lowercase letters, digits, and hyphens");
  }
  if (id.front() == '-') return std::string("Extension ID must start with a letter or digit");
  return std::nullopt;
}

std::optional<std::string> validate_manifest(const UserExtensionManifest& manifest) {
  if (auto broken = validate_extension_id(manifest.id)) return broken;
  if (manifest.name.empty() || manifest.name.size() > 100)
    return std::string("Extension name must be 1-100 characters");
  if (manifest.panels.size() > 10) return std::string("Maximum 10 panels per extension");
  for (const auto& panel : manifest.panels) {
    if (panel.widgets.size() > 20) return "Panel '" + panel.id + "': maximum 20 widgets";
    for (const auto& widget : panel.widgets) {
      if (auto broken = validate_widget(widget)) return broken;
    }
  }
  if (manifest.tools.size() > 20) return std::string("Maximum 20 tools per extension");
  const auto prefix = "ext_" + manifest.id + "_";
  for (const auto& tool : manifest.tools) {
    if (auto broken = validate_tool(tool, prefix)) return broken;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> manifest_path(std::string_view id) {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return std::filesystem::path(home) / ".kestrune" / "extensions" / std::string(id) / "manifest.json";
}

std::expected<std::string, std::string> create_extension(std::string_view manifest_json) {
  auto manifest = records::from_text<UserExtensionManifest>(manifest_json);
  if (!manifest) return std::unexpected("Invalid manifest JSON: " + manifest.error());
  if (auto broken = validate_manifest(*manifest)) return std::unexpected(*broken);
  const auto path = manifest_path(manifest->id);
  if (!path) return std::unexpected(std::string("Cannot determine home directory"));
  std::error_code error;
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) return std::unexpected("Create dir error: " + error.message());
  auto text = records::try_to_pretty_text(*manifest);
  if (!text) return std::unexpected("Serialize error: " + text.error());
  {
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    if (out) out << *text;
    if (out) out.close();
    if (!out) return std::unexpected("Write error: " + std::error_code(errno, std::generic_category()).message());
  }
  std::size_t widgets = 0;
  for (const auto& panel : manifest->panels) widgets += panel.widgets.size();
  return "Extension '" + manifest->name + "' created successfully.\nID: " + manifest->id +
         "\nPanels: " + std::to_string(manifest->panels.size()) + ", Widgets: " + std::to_string(widgets) +
         ", Tools: " + std::to_string(manifest->tools.size()) + "\nLocation: " + path->string() +
         "\nThe user can now enable it in Extensions Hub.";
}

}  // namespace kestrune::commands::agent::executor_tools
