#pragma once
// The tool registry's rows: every agent tool with its label, category and permission class, the
// named tool presets and the categories the page groups by. The tools of the installed table
// (tools/tool_table.h) bring their own rows.

#include <array>
#include <span>
#include <string_view>

#include <vector>

#include "records/records.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::agent::tools {

struct ToolRegistryEntry {
  std::string_view name;
  std::string_view label;
  std::string_view category;
  ToolPermission permission;
};

struct ToolPreset {
  std::string_view id;
  std::string_view label;
  std::string_view description;
  std::span<const std::string_view> tools;  // empty: every tool
};

struct ToolCategory {
  std::string_view id;
  std::string_view label;
};

// Every row of the listing in its order: the installed tools by their places.
std::vector<ToolRegistryEntry> registry_rows();
extern const std::array<ToolPreset, 6> kRegistryPresets;
extern const std::array<ToolCategory, 16> kRegistryCategories;

}  // namespace kestrune::commands::agent::tools
