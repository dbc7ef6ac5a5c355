#pragma once
// The agent tool listing the page shows: {"categories": [...], "presets": [...], "tools": [...]},
// rebuilt from the constant tables on every call, so every answer is byte-identical.

#include <nlohmann/json.hpp>

#include "commands/agent/tools/registry_tables.h"

namespace kestrune::commands::agent::tools {

nlohmann::json registry_tools_json(std::span<const ToolRegistryEntry> entries);
nlohmann::json registry_presets_json(std::span<const ToolPreset> presets);
nlohmann::json registry_categories_json(std::span<const ToolCategory> categories);
nlohmann::json registry();

}  // namespace kestrune::commands::agent::tools
