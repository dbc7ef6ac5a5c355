#include "commands/agent/tools/registry.h"

namespace kestrune::commands::agent::tools {
namespace {

nlohmann::json str_list_json(std::span<const std::string_view> names) {
  auto out = nlohmann::json::array();
  for (auto name : names) out.push_back(name);
  return out;
}

}  // namespace

std::string_view permission_text(ToolPermission permission) {
  switch (permission) {
    case ToolPermission::allowed:
      return "allowed";
    case ToolPermission::needs_approval:
      return "needs_approval";
    case ToolPermission::sandbox_only:
      return "sandbox_only";
  }
  return "allowed";
}

nlohmann::json registry_tools_json(std::span<const ToolRegistryEntry> entries) {
  auto out = nlohmann::json::array();
  for (const auto& entry : entries)
    out.push_back({{"name", entry.name},
                   {"label", entry.label},
                   {"category", entry.category},
                   {"permission", permission_text(entry.permission)}});
  return out;
}

nlohmann::json registry_presets_json(std::span<const ToolPreset> presets) {
  auto out = nlohmann::json::array();
  for (const auto& preset : presets)
    out.push_back({{"id", preset.id},
                   {"label", preset.label},
                   {"description", preset.description},
                   {"tools", str_list_json(preset.tools)}});
  return out;
}

nlohmann::json registry_categories_json(std::span<const ToolCategory> categories) {
  auto out = nlohmann::json::array();
  for (const auto& category : categories) out.push_back({{"id", category.id}, {"label", category.label}});
  return out;
}

nlohmann::json registry() {
  auto tools = registry_tools_json(kRegistryTools);
  auto presets = registry_presets_json(kRegistryPresets);
  auto categories = registry_categories_json(kRegistryCategories);
  nlohmann::json out = nlohmann::json::object();
  out["tools"] = std::move(tools);
  out["presets"] = std::move(presets);
  out["categories"] = std::move(categories);
  return out;
}

}  // namespace kestrune::commands::agent::tools
