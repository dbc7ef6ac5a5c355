#include "commands/agent/tools/registry.h"

#include <algorithm>

#include "tools/tool_table.h"

namespace kestrune::commands::agent::tools {
namespace {

std::vector<std::string> str_list_json(std::span<const std::string_view> names) {
  return {names.begin(), names.end()};
}

}  // namespace

std::vector<RegistryTool> registry_tools_json(std::span<const ToolRegistryEntry> entries) {
  std::vector<RegistryTool> out;
  out.reserve(entries.size());
  for (const auto& entry : entries)
    out.push_back({std::string(entry.category), std::string(entry.label), std::string(entry.name), entry.permission});
  return out;
}

std::vector<RegistryPreset> registry_presets_json(std::span<const ToolPreset> presets) {
  std::vector<RegistryPreset> out;
  out.reserve(presets.size());
  for (const auto& preset : presets)
    out.push_back({std::string(preset.description), std::string(preset.id), std::string(preset.label),
                   str_list_json(preset.tools)});
  return out;
}

std::vector<RegistryCategory> registry_categories_json(std::span<const ToolCategory> categories) {
  std::vector<RegistryCategory> out;
  out.reserve(categories.size());
  for (const auto& category : categories) out.push_back({std::string(category.id), std::string(category.label)});
  return out;
}

std::vector<ToolRegistryEntry> registry_rows() {
  std::vector<const ToolEntry*> listed;
  for (const auto& entry : installed_tools())
    if (!entry.group.empty()) listed.push_back(&entry);
  std::ranges::sort(listed, {}, [](const ToolEntry* entry) { return entry->listed; });
  std::vector<ToolRegistryEntry> rows;
  rows.reserve(listed.size());
  for (const auto* entry : listed) rows.push_back({entry->name, entry->label, entry->group, entry->tier});
  return rows;
}

ToolRegistry registry() {
  ToolRegistry out;
  out.tools = registry_tools_json(registry_rows());
  out.presets = registry_presets_json(kRegistryPresets);
  out.categories = registry_categories_json(kRegistryCategories);
  return out;
}

}  // namespace kestrune::commands::agent::tools
