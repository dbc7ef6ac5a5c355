#pragma once
// The agent tool listing the page shows: {"categories": [...], "presets": [...], "tools": [...]},
// rebuilt from the constant tables on every call, so every answer is byte-identical. Every
// object of the listing is written with its keys in ascending order, so each record below
// declares its fields in that order.

#include <string>
#include <vector>

#include "commands/agent/tools/registry_tables.h"
#include "records/records.h"

namespace kestrune::commands::agent::tools {

struct RegistryTool {
  std::string category;
  std::string label;
  std::string name;
  ToolPermission permission = ToolPermission::allowed;
};
inline auto describe(records::For<RegistryTool> r) {
  using T = RegistryTool;
  return r.record("RegistryTool", r.required("category", &T::category), r.required("label", &T::label),
                  r.required("name", &T::name), r.required("permission", &T::permission));
}

struct RegistryPreset {
  std::string description;
  std::string id;
  std::string label;
  std::vector<std::string> tools;  // empty: every tool
};
inline auto describe(records::For<RegistryPreset> r) {
  using P = RegistryPreset;
  return r.record("RegistryPreset", r.required("description", &P::description), r.required("id", &P::id),
                  r.required("label", &P::label), r.required("tools", &P::tools));
}

struct RegistryCategory {
  std::string id;
  std::string label;
};
inline auto describe(records::For<RegistryCategory> r) {
  return r.record("RegistryCategory", r.required("id", &RegistryCategory::id),
                  r.required("label", &RegistryCategory::label));
}

struct ToolRegistry {
  std::vector<RegistryCategory> categories;
  std::vector<RegistryPreset> presets;
  std::vector<RegistryTool> tools;
};
inline auto describe(records::For<ToolRegistry> r) {
  return r.record("ToolRegistry", r.required("categories", &ToolRegistry::categories),
                  r.required("presets", &ToolRegistry::presets), r.required("tools", &ToolRegistry::tools));
}

// The rows of the listing's three arrays, in table order.
std::vector<RegistryTool> registry_tools_json(std::span<const ToolRegistryEntry> entries);
std::vector<RegistryPreset> registry_presets_json(std::span<const ToolPreset> presets);
std::vector<RegistryCategory> registry_categories_json(std::span<const ToolCategory> categories);
ToolRegistry registry();

}  // namespace kestrune::commands::agent::tools
