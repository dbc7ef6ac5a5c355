#pragma once
// The tool registry's rows: every agent tool with its label, category and permission class, the
// named tool presets and the categories the page groups by.

#include <array>
#include <span>
#include <string_view>

#include "records/records.h"

namespace kestrune::commands::agent::tools {

enum class ToolPermission { allowed, needs_approval, sandbox_only };
inline auto describe(records::For<ToolPermission> e) {
  return e.named("ToolPermission", {{ToolPermission::allowed, "allowed"},
                                    {ToolPermission::needs_approval, "needs_approval"},
                                    {ToolPermission::sandbox_only, "sandbox_only"}});
}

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

extern const std::array<ToolRegistryEntry, 96> kRegistryTools;
extern const std::array<ToolPreset, 6> kRegistryPresets;
extern const std::array<ToolCategory, 16> kRegistryCategories;

}  // namespace kestrune::commands::agent::tools
